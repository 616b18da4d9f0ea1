// What a reader reads: a file on disk, or a document held in memory (one
// embedded in another document), with the name it is known by.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace icd::readers {

class Source {
 public:
  static Source file(std::string path);
  // `bytes` is shared, so helpers that open their own copy of the document
  // (PDF pages read on other threads) see the same bytes.
  static Source memory(std::string name, std::string bytes);

  bool in_memory() const { return bytes_ != nullptr; }
  // The file's path; empty for a document in memory.
  const std::string& path() const { return path_; }
  // The file's path, or the name of a document in memory.
  const std::string& name() const { return in_memory() ? name_ : path_; }
  // The document in memory; empty for a file.
  std::string_view bytes() const { return bytes_ ? std::string_view(*bytes_) : std::string_view(); }

  // The whole document: a file read into `buffer` (reused by the caller), or
  // the bytes in memory. Throws core::IoError for a file that cannot be read.
  std::string_view read_into(std::string& buffer) const;
  // The document a piece at a time (the last with `last` true); returns its
  // size. Throws as read_into does.
  std::size_t read_pieces(const std::function<void(std::string_view, bool last)>& take) const;
  // At most `limit` bytes from the start; none when a file cannot be read.
  std::optional<std::string> head(std::size_t limit) const;
  // Its size in bytes; none when a file's size cannot be told.
  std::optional<std::size_t> size() const;

 private:
  std::string path_, name_;
  std::shared_ptr<const std::string> bytes_;
};

}  // namespace icd::readers
