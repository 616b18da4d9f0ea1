/*
 * Finds and reads the record that the user accepted the terms for a given program version. The
 * overloads without a folder list use the program's candidate folders, in their order. Lookup
 * errors count as no acceptance rather than being passed on.
 */
#include "app/acceptance.h"

#include <filesystem>

#include "core/constants.h"
#include "core/file_io.h"
#include "core/program_dirs.h"
#include "core/system.h"
#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::app {
namespace fs = std::filesystem;

std::optional<std::string> acceptance_path() { return acceptance_path(core::candidate_dirs()); }

// An existing record in any folder wins over a writable folder earlier in the list; without one,
// the first writable folder is where it would go.
std::optional<std::string> acceptance_path(const std::vector<std::string>& dirs) {
  std::error_code ec;
  for (const auto& d : dirs) {
    const fs::path p = core::sys::path(d) / ACCEPT_NAME;
    if (fs::exists(p, ec)) return core::sys::text(p);
  }
  for (const auto& d : dirs)
    if (core::writable(d)) return core::sys::join(d, ACCEPT_NAME);
  return std::nullopt;
}

std::optional<std::string> accepted_version(const std::optional<std::string>& path) {
  if (!path) return std::nullopt;
  std::error_code ec;
  if (!fs::exists(core::sys::path(*path), ec)) return std::nullopt;
  std::string bytes;
  try {
    bytes = core::read_file(*path);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const std::u32string text = text::decode_lenient(bytes);
  for (std::u32string_view line : text::split_lines(text)) {
    // The first line starting with "version:", in any letter case, decides: "Version: 1.2" gives
    // "1.2".
    if (text::lower(line).rfind(U"version:", 0) != 0) continue;
    return text::encode(text::trim(line.substr(line.find(U':') + 1)));
  }
  return std::nullopt;
}

bool accepted(const std::string& version) { return accepted(version, core::candidate_dirs()); }

// Every folder is tried, so a record of another version in one does not hide a match in a later
// one.
bool accepted(const std::string& version, const std::vector<std::string>& dirs) {
  try {
    for (const auto& d : dirs) {
      const auto v = accepted_version(core::sys::join(d, ACCEPT_NAME));
      if (v && *v == version) return true;
    }
  } catch (...) {
  }
  return false;
}

// The match is exact, so a change of version calls for a new acceptance.
bool terms_accepted() { return accepted(std::string(core::VERSION)); }

}  // namespace icd::app
