/*
 * Gives readers one way to get at a document, be it a path or bytes held in memory. Each accessor
 * branches on in_memory(): a file is read from disk at the call, memory is served from the shared
 * bytes.
 */
#include "readers/source.h"

#include <algorithm>
#include <filesystem>

#include "core/file_io.h"
#include "core/system.h"

namespace icd::readers {

Source Source::file(std::string path) {
  Source s;
  s.path_ = std::move(path);
  return s;
}

Source Source::memory(std::string name, std::string bytes) {
  Source s;
  s.name_ = std::move(name);
  s.bytes_ = std::make_shared<const std::string>(std::move(bytes));
  return s;
}

std::string_view Source::read_into(std::string& buffer) const {
  // The view points into bytes_ and leaves `buffer` untouched, so it must not outlive those bytes.
  if (in_memory()) return *bytes_;
  return core::read_file_into(path_, buffer);
}

std::size_t Source::read_pieces(const std::function<void(std::string_view, bool)>& take) const {
  if (!in_memory()) return core::read_file_pieces(path_, take);
  // Memory comes as a single piece, already flagged as the last.
  take(*bytes_, true);
  return bytes_->size();
}

std::optional<std::string> Source::head(std::size_t limit) const {
  if (!in_memory()) return core::read_head(path_, limit);
  return bytes_->substr(0, std::min(limit, bytes_->size()));
}

std::optional<std::size_t> Source::size() const {
  if (in_memory()) return bytes_->size();
  std::error_code ec;
  const auto n = std::filesystem::file_size(core::sys::path(path_), ec);
  if (ec) return std::nullopt;
  return static_cast<std::size_t>(n);
}

}  // namespace icd::readers
