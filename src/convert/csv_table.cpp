/*
 * Splits the text into rows of fields one character at a time, then lets csv_records() key each
 * later row by the names in the first.
 */
#include "convert/csv_table.h"

namespace icd::convert {

std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // any notes that the current row has begun, so a last line without a line break still counts,
  // even if it holds only an empty quoted field.
  bool quoted = false, any = false;
  std::size_t i = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  auto end_field = [&] {
    row.push_back(std::move(field));
    field.clear();
  };
  auto end_row = [&] {
    end_field();
    rows.push_back(std::move(row));
    row.clear();
    any = false;
  };
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"')
        field += c;
      else if (i + 1 < text.size() && text[i + 1] == '"')
        field += text[++i];
      else
        quoted = false;
      continue;
    }
    any = true;
    if (c == '"')
      quoted = true;
    else if (c == ',')
      end_field();
    else if (c == '\n')
      end_row();
    else if (c != '\r')
      field += c;
  }
  if (any || !field.empty() || !row.empty()) end_row();
  return rows;
}

std::vector<std::map<std::string, std::string>> csv_records(const std::string& text) {
  const auto rows = parse_csv(text);
  std::vector<std::map<std::string, std::string>> out;
  if (rows.empty()) return out;
  const auto& head = rows.front();
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::map<std::string, std::string> rec;
    // Fields beyond the header's width are dropped, and of two columns with the same name the
    // later one wins.
    for (std::size_t c = 0; c < head.size(); ++c) rec[head[c]] = c < rows[r].size() ? rows[r][c] : std::string();
    out.push_back(std::move(rec));
  }
  return out;
}

}  // namespace icd::convert
