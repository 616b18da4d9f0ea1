/*
 * Answers questions about file extensions from the FILE_TYPES table. Paths are lower-cased before
 * the lookup, so the table's entries must be lower case to match.
 */
#include "core/file_types.h"
#include "core/system.h"

#include <filesystem>

namespace icd::core {

std::string lower_extension(std::string_view path) {
  std::string ext = sys::text(sys::path(path).extension());
  // Only ASCII letters change, whatever the locale: "Scan.PDF" gives ".pdf".
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return ext;
}

std::optional<FileKind> file_kind(std::string_view path) {
  const std::string ext = lower_extension(path);
  for (const FileType& t : FILE_TYPES)
    if (t.extension == ext) return t.kind;
  return std::nullopt;
}

std::string supported_extensions(std::string_view separator, std::string_view prefix) {
  std::string out;
  for (const FileType& t : FILE_TYPES) {
    if (!out.empty()) out += separator;
    out += prefix;
    out += t.extension;
  }
  return out;
}

}  // namespace icd::core
