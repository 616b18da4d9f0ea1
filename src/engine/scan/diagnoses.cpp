#include "scan/diagnoses.h"

#include "scan/codes.h"
#include "scan/diagnosis_scan.h"
#include "scan/line_tests.h"
#include "scan/other_codes.h"
#include "scan/wide_headings.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::scan {
namespace detail {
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
const Regex& dx_dangle() {
  static const Regex re(R"((?:problem\s+name|dx\s+name|condition)\s*:\s*$)", Regex::kCaseless);
  return re;
}
const Regex& colon_end() {
  static const Regex re(R"(:\s*$)");
  return re;
}

bool short_form_start(std::u32string_view line) {
  static constexpr std::u32string_view kStarts = U"AaDdIiPpWw#*_";
  return kStarts.find(line.front()) != std::u32string_view::npos;
}

}  // namespace

const Regex& dx_field() {
  static const Regex re(R"(^(?:problem\s+name|dx\s+name|condition)\s*:\s*)", Regex::kCaseless);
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

void DiagnosisScan::line(std::size_t i, std::u32string_view raw, const LineWordsList* words) {
  raw_ = raw;
  cur_ = i;
  // 1. Clean.
  const std::u32string_view cleaned = clean_dx(raw, buf_);
  if (cleaned.empty()) {
    blank();
    return;
  }
  // (The words of the raw line include those of its cleaned form.)
  const unsigned char w = words ? (*words)[i] : line_words(cleaned);
  std::u32string text;
  const bool heading_line = heading(cleaned, w, text);
  // 4. Outside a list.
  if (!heading_line) {
    if (!st_.in_list) return;
    text.assign(cleaned);
  } else if (text.empty()) {
    return;
  }
  if (!st_.in_list) return;
  if (wide_) {
    if (!(heading_line && split_heading_line(i, text)))
      wide_line(i, heading_line ? std::u32string_view(text) : raw, heading_line);
    return;
  }
  default_line(i, std::move(text));
}

// 2. A blank line ends the list (the wider reading runs on to the next heading).
void DiagnosisScan::blank() {
  if (wide_ && st_.in_list) {
    st_.last_row = ListState::NO_ROW;
    return;
  }
  st_.close();
  st_.clear_wraps();
}

// 3. Every default heading spells "diagno" or "problem"; most lines spell
// neither. The wider reading's short forms ("A/P", "Dx:", "Impr", "**A:**")
// are tried on the lines that start as they do.
bool DiagnosisScan::heading(std::u32string_view cleaned, unsigned char words, std::u32string& text) {
  const bool dx = (words & (kWordDiagno | kWordProblem)) && is_dx_header(cleaned);
  WideHeading wider;
  if (!dx && wide_ && ((words & (kWordDiagno | kWordConclusion | kWordProblem)) || short_form_start(cleaned)))
    wider = wide_heading(cleaned);
  if (!dx && wider.section == WideSection::kNone) return false;
  st_.open();
  st_.clear_wraps();
  if (dx) {
    // Text after its colon is the list's first line.
    const std::size_t colon = cleaned.find(U':');
    if (colon != std::u32string_view::npos) text = clean_dx(text::trim_left(cleaned.substr(colon + 1)));
    return true;
  }
  st_.conclusion = wider.section == WideSection::kConclusion;
  text = clean_dx(text::trim_left(cleaned.substr(wider.text_from)));
  return true;
}

void DiagnosisScan::default_line(std::size_t i, std::u32string line) {
  // 5. Stop.
  if (is_stop(line) || med_cue().contains(line)) {
    st_.close();
    return;
  }
  if (packaging(line) || wrapped(line)) return;
  // 14. Numbering mark.
  bool marked = false;
  const std::size_t from = mark_end(line, marked);
  // 15. Name.
  std::u32string name = line.substr(from);
  Match m;
  if (role_suffix().search(name, m)) name.erase(m.begin());
  name = trim_fields(text::trim(name));
  // 16 to 19. Name test, cap, duplicate, record.
  if (!take(i, std::move(name), marked)) st_.close();
}

bool DiagnosisScan::packaging(std::u32string& line) {
  Match m;
  // 6. Column label.
  if (noise_squash().contains(squash(line))) return true;
  // 7. Name field, or the value of the field label before.
  if (dx_field().match_at(line, 0, m)) {
    line = clean_dx(std::u32string_view(line).substr(m.end()));
    if (line.empty()) return true;
  } else if (st_.field_wrap) {
    st_.field_wrap = false;
    return true;
  }
  // 8. Packaging.
  if (is_block_noise(line)) {
    st_.field_wrap = colon_end().contains(line) && !dx_dangle().contains(line);
    st_.last_row = ListState::NO_ROW;
    return true;
  }
  // 9.
  st_.field_wrap = false;
  // 10. Page or review stamp.
  if (meta_skip().match_at(line, 0, m)) {
    st_.meta_wrap = line.back() == ',';
    st_.last_row = ListState::NO_ROW;
    return true;
  }
  // 11. Stamp continuation.
  if (st_.meta_wrap) {
    st_.meta_wrap = line.back() == ',';
    return true;
  }
  // 12. Coded line: left to the code scan.
  return has_listed_code(line, codes_);
}

// 13. Wrapped line, unless it opens a lettered item ("b) Gout").
bool DiagnosisScan::wrapped(std::u32string_view line) {
  Match m;
  const bool lettered = line.front() >= 'a' && line.front() <= 'z' && list_num().match_at(line, 0, m);
  if (!text::is_lower(line.front()) || lettered) return false;
  if (st_.last_row != ListState::NO_ROW) {
    join(line);
    return true;
  }
  return st_.drop_wrap;
}

std::size_t DiagnosisScan::mark_end(std::u32string_view line, bool& marked) {
  Match m;
  marked = false;
  if (list_num().match_at(line, 0, m)) {
    marked = st_.numbered = true;
    return m.end();
  }
  if (st_.numbered && list_num_bare().match_at(line, 0, m)) {
    marked = true;
    return m.end();
  }
  return 0;
}

bool DiagnosisScan::take(std::size_t i, std::u32string name, bool marked) {
  if (!looks_like_diagnosis(name, marked ? 2 : 4)) return false;
  // Under an Impression or Assessment, only list items and short lines
  // that read as names, never a sentence.
  if (st_.conclusion && (reads_as_prose(name) || (!marked && word_count(name) > 8))) return false;
  return record(i, std::move(name));
}

bool DiagnosisScan::record(std::size_t i, std::u32string name) {
  if (st_.captured == ENTRY_CAP && !st_.uncapped) {
    st_.in_list = false;
    return true;
  }
  std::pair<core::Location, std::string> key{loc_for_(i), text::encode(text::lower(name))};
  if (seen_.count(key)) {
    st_.last_row = ListState::NO_ROW;
    st_.drop_wrap = true;
    return true;
  }
  seen_.insert(key);
  ++st_.captured;
  core::Row row;
  row.loc = key.first;
  row.span = name_span(name);
  row.desc = text::encode(name);
  row.ocr = ocr_;
  results_.push_back(std::move(row));
  st_.last_row = results_.size() - 1;
  st_.last_line = i;
  st_.drop_wrap = false;
  return true;
}

void DiagnosisScan::join(std::u32string_view line) {
  core::Row& row = results_[st_.last_row];
  row.desc = text::encode(text::trim(text::decode_lenient_keep_bom(row.desc + " ") + std::u32string(line)));
  // The span runs on to the end of the joined words: on the same page, or
  // over the following lines of a file without pages.
  const std::optional<core::Span> more = name_span(text::trim(line));
  if (!row.span || !more) return;
  if (loc_for_(cur_) == row.loc) {
    if (more->end > row.span->end) row.span->end = more->end;
  } else if (loc_for_.numbered && loc_for_.places.empty()) {
    row.span->more_lines = static_cast<int>(cur_) - (row.loc.n - 1);
    row.span->end = more->end;
  }
}

std::optional<core::Span> DiagnosisScan::name_span(std::u32string_view name) const {
  const auto at = place_of(raw_, name);
  if (!at) return std::nullopt;
  return loc_for_.span(cur_, raw_, at->first, at->second);
}

}  // namespace detail

void scan_diagnoses(const Lines& lines, const core::CodeList& codes, const LocFor& loc_for,
                    std::vector<core::Row>& results, SeenSet& seen, bool ocr, const LineWordsList* words, bool wide) {
  detail::DiagnosisScan scan(codes, loc_for, results, seen, ocr, wide);
  for (std::size_t i = 0; i < lines.size(); ++i) scan.line(i, lines[i], words);
}

void scan_listed_section(std::span<const ListedLine> lines, const core::CodeList& codes, core::Location where,
                         bool conclusion, std::vector<core::Row>& results, SeenSet& seen) {
  const LocFor loc_for{where, false};
  detail::DiagnosisScan scan(codes, loc_for, results, seen, false, true);
  scan.open_listed(conclusion);
  for (std::size_t i = 0; i < lines.size(); ++i) scan.listed_line(i, lines[i].text, lines[i].item);
}

}  // namespace icd::scan
