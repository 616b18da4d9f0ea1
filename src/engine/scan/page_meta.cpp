#include "scan/page_meta.h"

#include <map>
#include <set>

#include "scan/line_tests.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {

using text::Match;
using text::Regex;

PageStamp scan_page_meta(const Lines& lines, const LineWordsList* words) {
  static const Regex meta_page(R"(\bPage\s+([\d,]+)\s*(?:of|/)\s*([\d,]+)\b)", Regex::kCaseless);
  static const Regex meta_reviewed(R"(\bLast\s+Reviewed\s+Date\s*:\s*(.+)$)", Regex::kCaseless);
  PageStamp stamp;
  bool reviewed = false;
  Match m;
  std::u32string buf;
  AsciiFold fold;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (stamp.docpage && reviewed) break;
    const unsigned char w = words ? (*words)[i] : line_words(lines[i], fold);
    const bool want_page = !stamp.docpage && (w & kWordPage);
    const bool want_review = !reviewed && (w & kWordReviewed);
    if (!want_page && !want_review) continue;
    const std::u32string_view line = clean_dx(lines[i], buf);
    if (want_page && meta_page.search(line, m))
      stamp.docpage = text::encode(m.group(line, 1)) + " of " + text::encode(m.group(line, 2));
    if (want_review && meta_reviewed.search(line, m)) {
      reviewed = true;
      std::u32string tail(text::trim(m.group(line, 1)));
      for (std::size_t j = i; !tail.empty() && tail.back() == ',' && j + 1 < lines.size();) {
        ++j;
        tail = std::u32string(text::trim(tail + U" " + clean_dx(lines[j])));
      }
      const std::size_t semi = tail.find(U';');
      stamp.reviewed = text::encode(text::trim(std::u32string_view(tail).substr(0, semi)));
      if (semi != std::u32string::npos) {
        const std::u32string_view who = text::trim(std::u32string_view(tail).substr(semi + 1));
        if (!who.empty()) stamp.reviewer = text::encode(who);
      }
    }
  }
  return stamp;
}

std::string norm_dx(const std::string& desc) {
  static const Regex tag(R"(\s*\[[^\]]+\]\s*$)");
  std::u32string d = text::decode_lenient_keep_bom(desc);
  Match m;
  if (tag.search(d, m)) d.erase(m.begin());
  std::string out;
  for (char32_t c : text::lower(d))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(static_cast<char>(c));
  return out;
}

std::vector<Row> merge_duplicate_names(std::vector<Row> rows, const std::string& grain) {
  const bool by_page = grain == "page";
  auto scope = [by_page](const Row& r) { return by_page ? r.loc : std::string(); };
  std::map<std::string, std::set<std::string>> coded;
  for (const Row& r : rows)
    if (r.code != "-") coded[scope(r)].insert(norm_dx(r.desc));
  std::erase_if(rows, [&](const Row& r) {
    if (r.code != "-") return false;
    const auto it = coded.find(scope(r));
    return it != coded.end() && it->second.count(norm_dx(r.desc)) > 0;
  });
  return rows;
}

}  // namespace icd::scan
