#include "scan/diagnoses.h"

#include <optional>

#include "scan/codes.h"
#include "scan/line_tests.h"
#include "scan/other_codes.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {
namespace {

using text::Match;
using text::Regex;

const Regex& list_num() {
  static const Regex re(R"(^\s*(?:\d{1,2}[.)]|[a-z][.)])\s+)");
  return re;
}
const Regex& list_num_bare() {
  static const Regex re(R"(^\s*\d{1,2}\s+)");
  return re;
}
const Regex& dx_field() {
  static const Regex re(R"(^(?:problem\s+name|dx\s+name|condition)\s*:\s*)", Regex::kCaseless);
  return re;
}
const Regex& dx_dangle() {
  static const Regex re(R"((?:problem\s+name|dx\s+name|condition)\s*:\s*$)", Regex::kCaseless);
  return re;
}
const Regex& meta_skip() {
  static const Regex re(R"(^\s*(?:Page\s+[\d,]+\s*(?:of|/)\s*[\d,]+\s*$|Last\s+Reviewed\s+Date\s*:))",
                        Regex::kCaseless);
  return re;
}
const Regex& role_suffix() {
  static const Regex re(R"(\s*-\s*(primary|secondary)\s*$)", Regex::kCaseless);
  return re;
}
const Regex& colon_end() {
  static const Regex re(R"(:\s*$)");
  return re;
}

bool has_listed_code(std::u32string_view line, const core::CodeList& codes) {
  bool found = false;
  code_re().for_each(line, [&](const Match& m) {
    if (found) return;
    std::string key;
    for (char32_t c : m.group(line, 1)) key.push_back(static_cast<char>(c));
    for (char32_t c : m.group(line, 2)) key.push_back(static_cast<char>(c));
    found = codes.contains(key);
  });
  return found;
}

// The scanner's state; every step below reads and changes only this.
struct ListState {
  bool in_list = false;
  int captured = 0;
  static constexpr std::size_t NO_ROW = static_cast<std::size_t>(-1);
  std::size_t last_row = NO_ROW;  // index into the results of the row a wrapped line joins
  bool drop_wrap = false;
  bool numbered = false;
  bool meta_wrap = false;
  bool field_wrap = false;

  void close() {
    in_list = false;
    last_row = NO_ROW;
    drop_wrap = false;
  }
  void open() {
    in_list = true;
    captured = 0;
    last_row = NO_ROW;
    drop_wrap = false;
    numbered = false;
  }
  // A field label or stamp that ended the previous list must not swallow
  // the first entry of the next one.
  void clear_wraps() { field_wrap = meta_wrap = false; }
};

}  // namespace

void scan_diagnoses(const Lines& lines, const core::CodeList& codes, const LocFor& loc_for,
                    std::vector<core::Row>& results, SeenSet& seen, bool ocr, const LineWordsList* words) {
  ListState st;
  Match m;
  std::u32string buf;
  AsciiFold fold;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // 1. Clean.
    const std::u32string_view cleaned = clean_dx(lines[i], buf);
    // 2. Blank line.
    if (cleaned.empty()) {
      st.close();
      st.clear_wraps();
      continue;
    }
    // 3. Heading; text after its colon is the list's first line.
    // Every heading spells "diagno" or "problem"; most lines spell neither.
    // (The words of the raw line include those of its cleaned form.)
    const unsigned char w = words ? (*words)[i] : line_words(cleaned, fold);
    const bool heading = (w & (kWordDiagno | kWordProblem)) && is_dx_header(cleaned);
    if (!heading && !st.in_list) continue;  // 4. Outside a list.
    std::u32string line(cleaned);
    if (heading) {
      st.open();
      st.clear_wraps();
      const std::size_t colon = line.find(U':');
      if (colon == std::u32string::npos) continue;
      line = clean_dx(text::trim_left(std::u32string_view(line).substr(colon + 1)));
      if (line.empty()) continue;
    }
    // 4. Outside a list.
    if (!st.in_list) continue;
    // 5. Stop.
    if (is_stop(line) || med_cue().contains(line)) {
      st.close();
      continue;
    }
    // 6. Column label.
    if (noise_squash().contains(squash(line))) continue;
    // 7. Name field, or the value of the field label before.
    if (dx_field().match_at(line, 0, m)) {
      line = clean_dx(std::u32string_view(line).substr(m.end()));
      if (line.empty()) continue;
    } else if (st.field_wrap) {
      st.field_wrap = false;
      continue;
    }
    // 8. Packaging.
    if (is_block_noise(line)) {
      st.field_wrap = colon_end().contains(line) && !dx_dangle().contains(line);
      st.last_row = ListState::NO_ROW;
      continue;
    }
    // 9.
    st.field_wrap = false;
    // 10. Page or review stamp.
    if (meta_skip().match_at(line, 0, m)) {
      st.meta_wrap = line.back() == ',';
      st.last_row = ListState::NO_ROW;
      continue;
    }
    // 11. Stamp continuation.
    if (st.meta_wrap) {
      st.meta_wrap = line.back() == ',';
      continue;
    }
    // 12. Coded line: left to the code scan.
    if (has_listed_code(line, codes)) continue;
    // 13. Wrapped line, unless it opens a lettered item ("b) Gout").
    const bool lettered = line.front() >= 'a' && line.front() <= 'z' && list_num().match_at(line, 0, m);
    if (text::is_lower(line.front()) && !lettered) {
      if (st.last_row != ListState::NO_ROW) {
        core::Row& row = results[st.last_row];
        row.desc = text::encode(text::trim(text::decode_lenient_keep_bom(row.desc + " ") + line));
        continue;
      }
      if (st.drop_wrap) continue;
    }
    // 14. Numbering mark.
    std::size_t mark_end = 0;
    bool marked = false;
    if (list_num().match_at(line, 0, m)) {
      mark_end = m.end();
      marked = st.numbered = true;
    } else if (st.numbered && list_num_bare().match_at(line, 0, m)) {
      mark_end = m.end();
      marked = true;
    }
    // 15. Name.
    std::u32string name = line.substr(mark_end);
    if (role_suffix().search(name, m)) name.erase(m.begin());
    name = trim_fields(text::trim(name));
    // 16. Name test.
    if (!looks_like_diagnosis(name, marked ? 2 : 4)) {
      st.close();
      continue;
    }
    // 17. Cap.
    if (st.captured == ENTRY_CAP) {
      st.in_list = false;
      continue;
    }
    // 18. Duplicate.
    std::pair<core::Location, std::string> key{loc_for(i), text::encode(text::lower(name))};
    if (seen.count(key)) {
      st.last_row = ListState::NO_ROW;
      st.drop_wrap = true;
      continue;
    }
    // 19. Record.
    seen.insert(key);
    ++st.captured;
    core::Row row;
    row.loc = key.first;
    row.desc = text::encode(name);
    row.ocr = ocr;
    results.push_back(std::move(row));
    st.last_row = results.size() - 1;
    st.drop_wrap = false;
  }
}

}  // namespace icd::scan
