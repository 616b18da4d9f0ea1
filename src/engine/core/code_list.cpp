#include "core/code_list.h"

#include <algorithm>
#include <filesystem>

#include "core/errors.h"
#include "core/file_io.h"
#include "text/utf.h"

namespace icd::core {

CodeList::CodeList(std::initializer_list<std::pair<std::string_view, std::string_view>> entries) {
  std::string text;
  for (const auto& [code, desc] : entries) {
    text += code;
    text += '\t';
    text += desc;
    text += '\n';
  }
  *this = parse(std::move(text));
}

CodeList CodeList::parse(std::string bytes) {
  CodeList list;
  auto text = std::make_shared<const std::string>(std::move(bytes));
  const std::string& b = *text;
  list.map_.reserve(static_cast<std::size_t>(std::count(b.begin(), b.end(), '\n')) + 16);
  std::size_t i = 0;
  const std::size_t n = b.size();
  while (i < n) {
    std::size_t e = i;
    while (e < n && b[e] != '\n' && b[e] != '\r') ++e;
    const std::string_view line(b.data() + i, e - i);
    const std::size_t tab = line.find('\t');
    const std::string_view code = line.substr(0, tab);
    // The later line wins when a code occurs twice.
    if (!code.empty())
      list.map_.insert_or_assign(code, tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1));
    if (e < n && b[e] == '\r' && e + 1 < n && b[e + 1] == '\n') ++e;
    i = e + 1;
  }
  list.text_ = std::move(text);
  return list;
}

CodeList load_codes(const std::string& folder) {
  const std::string path = (std::filesystem::path(folder) / CODE_LIST_FILE).string();
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) throw MissingCodeListError(path);
  std::string bytes = read_file(path);
  const std::string err = text::utf8_error(bytes);
  if (!err.empty()) throw BadInputError(std::string(CODE_LIST_FILE) + " is not UTF-8 text (" + err + ")");
  return CodeList::parse(std::move(bytes));
}

}  // namespace icd::core
