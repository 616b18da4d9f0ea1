/*
 * Reads the code list from disk and turns it into a hash map: load_codes checks that the file
 * exists and is UTF-8 before parse_codes cuts its bytes into lines at LF, CR or CRLF.
 */
#include "scan/code_list.h"

#include <filesystem>

#include "run/errors.h"
#include "run/file_io.h"
#include "text/utf.h"

namespace icd {

CodeList parse_codes(const std::string& bytes) {
  CodeList codes;
  codes.reserve(bytes.size() / 40 + 16);
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    std::size_t e = i;
    while (e < n && bytes[e] != '\n' && bytes[e] != '\r') ++e;
    const std::string_view line(bytes.data() + i, e - i);
    // Without a tab the whole line is the code and its description stays empty; a line that is
    // blank or starts with a tab is skipped.
    const std::size_t tab = line.find('\t');
    const std::string_view code = line.substr(0, tab);
    if (!code.empty()) {
      std::string desc = tab == std::string_view::npos ? std::string() : std::string(line.substr(tab + 1));
      // A code listed twice keeps its last description.
      codes.insert_or_assign(std::string(code), std::move(desc));
    }
    if (e < n && bytes[e] == '\r' && e + 1 < n && bytes[e + 1] == '\n') ++e;
    i = e + 1;
  }
  return codes;
}

CodeList load_codes(const std::string& base_dir) {
  const std::string path = (std::filesystem::path(base_dir) / CODE_LIST_FILE).string();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw MissingCodeListError(path);
  const std::string bytes = read_file(path);
  const std::string err = text::utf8_error(bytes);
  if (!err.empty()) throw BadInputError(std::string(CODE_LIST_FILE) + " is not UTF-8 text (" + err + ")");
  return parse_codes(bytes);
}

}  // namespace icd
