#include "app/acceptance.h"

#include <filesystem>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/program_dirs.h"
#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::app {
namespace fs = std::filesystem;

std::optional<std::string> acceptance_path() {
  const auto dirs = core::candidate_dirs();
  std::error_code ec;
  for (const auto& d : dirs) {
    const fs::path p = fs::path(d) / ACCEPT_NAME;
    if (fs::exists(p, ec)) return p.string();
  }
  for (const auto& d : dirs)
    if (core::writable(d)) return (fs::path(d) / ACCEPT_NAME).string();
  return std::nullopt;
}

std::optional<std::string> accepted_version(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  std::error_code ec;
  if (!fs::exists(*path, ec)) return std::nullopt;
  std::string bytes;
  try {
    bytes = core::read_file(*path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::u32string text = text::decode_lenient(bytes);
  for (std::u32string_view line : text::split_lines(text)) {
    if (text::lower(line).rfind(U"version:", 0) != 0) continue;
    return text::encode(text::trim(line.substr(line.find(U':') + 1)));
  }
  return std::nullopt;
}

bool terms_accepted() {
  try {
    const auto v = accepted_version(acceptance_path());
    return v && *v == core::VERSION;
  } catch (...) {
    return false;
  }
}

}  // namespace icd::app
