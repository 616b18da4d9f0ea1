/*
 * Lays out the report's text and reads its codes back. append_rows prints a file's rows under
 * headings, and codes_block and codes_from_report form a pair: the second relies on the heading,
 * dashed rule and bracketed placeholder that the first writes, so a change to one needs a matching
 * change to the other. collapse_duplicates merges repeated rows and returns a new list.
 */
#include "run/report_layout.h"

#include <ctime>
#include <map>

#include "run/constants.h"
#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd {

std::string pad(const std::string& s, std::size_t width) {
  // Counted in code points, as bytes would leave columns with accented text too narrow.
  const std::size_t n = text::length(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

std::string local_minute() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
  return buf;
}

std::vector<std::string> report_header(const std::string& target, const std::string& when) {
  return {std::string(REPORT_BANNER),
          "Scanned: " + target,
          "When:    " + when,
          "Date column is APPROXIMATE (nearest date to the code).",
          "CODE \"-\" means a diagnosis was named in the record with no code at all.",
          "A code tagged [ICD-9-CM] or [SNOMED CT] is coded under that system, NOT ICD-10.",
          std::string(78, '=')};
}

namespace {

std::string rstrip(const std::string& s) { return text::encode(text::trim_right(text::decode_lenient_keep_bom(s))); }

// Returns a reference into the entry, which must outlive its use.
const PageStamp& group_stamp(const FileEntry& entry, const std::string& loc) {
  const auto it = entry.pages.find(loc);
  return it != entry.pages.end() ? it->second : entry.default_stamp;
}

}  // namespace

void append_rows(ReportText& out, const FileEntry& entry,
                 const std::function<std::string(const Row&)>& snomed_tag,
                 const std::function<void(const Row&)>& on_row) {
  const bool by_page = entry.grain == "page";
  const std::string* group = nullptr;
  for (const Row& row : entry.rows) {
    // Compared only with the row before, so rows of one page must stand together: p1, p2, p1 would
    // print three headings. Without page grain only the first row opens a group.
    const bool new_group = !group || (by_page && row.loc != *group);
    if (new_group) {
      group = &row.loc;
      const PageStamp& stamp = group_stamp(entry, row.loc);
      std::string heading = by_page ? "   " + row.loc : "   clinical entries found";
      if (stamp.docpage) heading += "   |   document page " + *stamp.docpage;
      out.add("");
      out.add(heading);
      if (stamp.reviewed || stamp.reviewer) {
        // Trimmed before the reviewer is added, so a stamp without a date gives "Reviewed by" with
        // a single space.
        std::string review = rstrip("   Reviewed " + stamp.reviewed.value_or(""));
        if (stamp.reviewer) review += " by " + *stamp.reviewer;
        out.add(review);
      }
      out.add(by_page ? "      CODE         DATE         DESCRIPTION"
                              : "      WHERE      CODE         DATE         DESCRIPTION");
      out.add("      " + std::string(70, '-'));
    }
    std::string desc = row.desc;
    if (row.csys.rfind("SNOMED", 0) == 0) {
      const std::size_t at = desc.find("[SNOMED CT]");
      // 11 is the length of "[SNOMED CT]". A description without that tag is printed as it stands.
      if (at != std::string::npos) desc.replace(at, 11, "[" + snomed_tag(row) + "]");
    }
    std::string line = "      ";
    // Ten columns and a space match the WHERE heading; page groups leave this out because their
    // heading already names the place.
    if (!by_page) line += pad(row.loc, 10) + " ";
    line += pad(row.code, 12) + " " + pad(row.date.empty() ? "-" : row.date, 12) + " " + desc;
    if (row.ocr) line += "  (OCR)";
    out.add(line);
    // Receives the row as stored, without the replaced tag.
    on_row(row);
  }
}

std::vector<std::string> codes_block(const std::vector<std::string>& sorted_codes) {
  std::vector<std::string> lines{"", std::string(CODES_HEADING) + "  (paste into " + std::string(CODES_URL) + ")",
                                 std::string(78, '-')};
  if (sorted_codes.empty())
    lines.push_back(
        "(none found - every diagnosis above was named without an ICD-10 code, or coded under "
        "another system)");
  else
    lines.insert(lines.end(), sorted_codes.begin(), sorted_codes.end());
  return lines;
}

std::vector<std::string> codes_from_report(const std::string& report) {
  std::vector<std::string> codes;
  const std::u32string text = text::decode_lenient(report);
  bool in_block = false;
  for (std::u32string_view line : text::split_lines(text)) {
    if (!in_block) {
      // Matched by its start, because the heading line goes on with the paste hint.
      in_block = text::encode(line).rfind(CODES_HEADING, 0) == 0;
      continue;
    }
    const std::u32string_view t = text::trim(line);
    // Skips blank lines, the "(none found" text and the dashed rule; what else follows the heading
    // is taken as a code.
    if (t.empty() || t.front() == '(' || t.find_first_not_of(U'-') == std::u32string_view::npos)
      continue;
    codes.push_back(text::encode(t));
  }
  return codes;
}

std::vector<Row> collapse_duplicates(const std::vector<Row>& rows) {
  // Rows without a code are matched by description, ignoring case. The "name:" prefix keeps such a
  // key apart from a code spelled the same.
  auto key_of = [](const Row& r) { return r.code == "-" ? "name:" + text::lower_utf8(r.desc) : r.code; };
  std::map<std::string, int> counts;
  // Counted in a pass of its own, since the first row of a key needs the full total when it is
  // written. I10, E11.9, I10 becomes I10 with "(x2)", then E11.9.
  for (const Row& r : rows) ++counts[key_of(r)];
  std::vector<Row> out;
  std::map<std::string, bool> emitted;
  for (const Row& r : rows) {
    const std::string key = key_of(r);
    if (emitted[key]) continue;
    emitted[key] = true;
    Row copy = r;
    if (const int n = counts[key]; n > 1) copy.desc += "  (x" + std::to_string(n) + ")";
    out.push_back(std::move(copy));
  }
  return out;
}

}  // namespace icd
