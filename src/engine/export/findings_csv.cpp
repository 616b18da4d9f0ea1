#include "export/findings_csv.h"

namespace icd::exporter {

std::string csv_field(const std::string& s) {
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string findings_csv(const std::vector<report::Finding>& findings) {
  std::string out;
  auto row = [&](auto&& cell_of) {
    for (std::size_t c = 0; c < report::FINDINGS_COLUMNS.size(); ++c) {
      if (c) out += ',';
      out += csv_field(cell_of(c));
    }
    out += "\r\n";
  };
  row([](std::size_t c) { return std::string(report::FINDINGS_COLUMNS[c]); });
  for (const report::Finding& f : findings) row([&](std::size_t c) { return report::cell(f, c); });
  return out;
}

}  // namespace icd::exporter
