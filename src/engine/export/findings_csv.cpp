#include "export/findings_csv.h"

#include "export/findings_sheet.h"
#include "text/utf.h"

namespace icd::exporter {
namespace {

// A spreadsheet keeps a cell starting with a capital and a digit ("E11.9",
// "V45.1") as text; anything else that must stay as written ("533.90",
// "38341003", "June 4, 2023") is given as a formula of one string.
std::string kept_as_text(const std::string& s) {
  if (s.empty()) return s;
  if (s.size() >= 2 && s[0] >= 'A' && s[0] <= 'Z' && s[1] >= '0' && s[1] <= '9') return s;
  std::string out = "=\"";
  for (char c : s) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string csv_cell(const SheetCell& c) {
  switch (c.kind) {
    case CellKind::kKeep: return kept_as_text(text::printable(c.text));
    case CellKind::kDate: return c.text;
    case CellKind::kText: break;
  }
  return text::printable(neutralised(c.text));
}

}  // namespace

std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string neutralised(const std::string& s) {
  if (s.empty() || std::string_view("=+-@\t\r").find(s.front()) == std::string_view::npos) return s;
  return "'" + s;
}

std::string findings_csv(const std::vector<report::Finding>& findings) {
  std::string out;
  auto row = [&](auto&& cell_of) {
    for (std::size_t c = 0; c < SHEET_COLUMNS.size(); ++c) {
      if (c) out += ',';
      out += csv_field(cell_of(c));
    }
    out += "\r\n";
  };
  row([](std::size_t c) { return std::string(SHEET_COLUMNS[c]); });
  for (const report::Finding& f : findings) {
    const auto cells = sheet_row(f);
    row([&](std::size_t c) { return csv_cell(cells[c]); });
  }
  return out;
}

}  // namespace icd::exporter
