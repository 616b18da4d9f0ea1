#include "scan/diagnoses.h"

#include <algorithm>
#include <optional>

#include "scan/codes.h"
#include "scan/line_tests.h"
#include "scan/list_items.h"
#include "scan/other_codes.h"
#include "scan/wide_headings.h"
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

// "c/b", "x2": fewer than three letters, unless an abbreviation ("RA").
bool too_few_letters(std::u32string_view name) {
  std::size_t letters = 0;
  for (char32_t c : name) letters += text::is_lower(c) || (c >= 'A' && c <= 'Z');
  return letters < 3 && !is_short_abbreviation(name);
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
  bool conclusion = false;  // wider reading: an Impression or Assessment section
  bool fresh = false;       // wider reading: nothing since the heading yet
  // Wider reading: the mark of the list's first item; lines under another
  // mark are its sub-items or prose. A differential suspends the list until
  // its next item.
  MarkKind kind = MarkKind::kNone;
  bool kind_set = false;
  bool suspended = false;
  bool any_line = false;
  std::size_t last_line = 0;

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
    conclusion = false;
    fresh = true;
    kind = MarkKind::kNone;
    kind_set = suspended = any_line = false;
  }
  // A field label or stamp that ended the previous list must not swallow
  // the first entry of the next one.
  void clear_wraps() { field_wrap = meta_wrap = false; }
};

}  // namespace

void scan_diagnoses(const Lines& lines, const core::CodeList& codes, const LocFor& loc_for,
                    std::vector<core::Row>& results, SeenSet& seen, bool ocr, const LineWordsList* words, bool wide) {
  ListState st;
  Match m;
  std::u32string buf;
  // Steps 16 to 19 for one name: false when it fails the name test.
  auto record = [&](std::size_t i, std::u32string name) {
    if (st.captured == ENTRY_CAP) {
      st.in_list = false;
      return true;
    }
    std::pair<core::Location, std::string> key{loc_for(i), text::encode(text::lower(name))};
    if (seen.count(key)) {
      st.last_row = ListState::NO_ROW;
      st.drop_wrap = true;
      return true;
    }
    seen.insert(key);
    ++st.captured;
    core::Row row;
    row.loc = key.first;
    row.desc = text::encode(name);
    row.ocr = ocr;
    results.push_back(std::move(row));
    st.last_row = results.size() - 1;
    st.last_line = i;
    st.drop_wrap = false;
    return true;
  };
  auto take = [&](std::size_t i, std::u32string name, bool marked) {
    if (!looks_like_diagnosis(name, marked ? 2 : 4)) return false;
    // Under an Impression or Assessment, only list items and short lines
    // that read as names, never a sentence.
    if (st.conclusion && (reads_as_prose(name) || (!marked && word_count(name) > 8))) return false;
    return record(i, std::move(name));
  };
  // A heading line too long to be one name: its diagnoses one by one, when
  // every part reads as a name of its own (a sentence or a medication list
  // split at its commas does not).
  auto split_heading_line = [&](std::size_t i, const std::u32string& line) {
    if (line.size() <= LONGEST_NAME || line.find_first_of(U",;") == std::u32string::npos) return false;
    std::vector<std::u32string> names;
    for (const std::u32string& part : split_names(line)) names.push_back(trim_fields(clean_dx(part)));
    const bool all_names = std::all_of(names.begin(), names.end(), [&](const std::u32string& n) {
      return !n.empty() && !text::is_lower(n.front()) && looks_like_diagnosis(n) && !reads_as_prose(n) &&
             !has_listed_code(n, codes);
    });
    if (!all_names) return false;
    for (std::u32string& n : names) take(i, std::move(n), false);
    return true;
  };
  // The wider reading of one line inside a list (see list_items.h): a line
  // that is no name is passed over, and only a heading ends the list.
  auto wide_line = [&](std::size_t i, std::u32string_view raw, bool heading_line) {
    raw = text::trim(raw);
    const std::u32string cleaned = clean_dx(raw);
    if (cleaned.empty()) return;
    const ListMark mk = list_mark(raw);
    const bool unmarked = mk.kind == MarkKind::kNone;
    if (unmarked && !heading_line) {
      const bool history = is_history_item(cleaned);
      const bool capitals = st.any_line && is_all_capitals(cleaned) && !is_short_abbreviation(cleaned);
      if ((is_stop(cleaned) && !history) || ends_list(raw) || (st.conclusion && is_plan(cleaned)) || capitals) {
        st.close();
        return;
      }
    }
    const bool first = !st.any_line;
    st.any_line = true;
    if (is_differential_heading(cleaned)) {
      st.suspended = true;
      return;
    }
    if (st.suspended) {
      if (unmarked || !st.kind_set || mk.kind != st.kind) return;
      st.suspended = false;
    }
    const bool joins = st.last_row != ListState::NO_ROW && st.last_line + 1 == i;
    if (st.kind_set && mk.kind != st.kind) {
      st.last_row = ListState::NO_ROW;
      return;
    }
    // A marked line sets the list's mark even when it is no name itself, so
    // that the lines under a failing first item stay out.
    if (!unmarked && !st.kind_set) {
      st.kind = mk.kind;
      st.kind_set = true;
    }
    Match mm;
    if (noise_squash().contains(squash(cleaned)) || is_block_noise(cleaned) || meta_skip().match_at(cleaned, 0, mm) ||
        has_listed_code(cleaned, codes) || med_cue().contains(cleaned) || is_field_value(raw.substr(mk.end))) {
      st.last_row = ListState::NO_ROW;
      return;
    }
    // A wrapped line joins the item above it.
    if (unmarked && text::is_lower(cleaned.front()) && joins) {
      core::Row& row = results[st.last_row];
      row.desc = text::encode(text::trim(text::decode_lenient_keep_bom(row.desc + " ") + cleaned));
      st.last_line = i;
      return;
    }
    st.last_row = ListState::NO_ROW;
    std::u32string_view item = raw.substr(mk.end);
    if (dx_field().match_at(item, 0, mm)) item = text::trim(item.substr(mm.end()));
    if (is_rule_out(item)) return;
    std::u32string name = item_name(item);
    if (role_suffix().search(name, mm)) name.erase(mm.begin());
    name = trim_fields(text::trim(name));
    if (name.empty() || is_negated(name) || is_not_diagnosis(name) || too_few_letters(name)) return;
    // A short abbreviation alone on its line, and a line in capitals that is
    // an item or opens the section, are names too.
    const bool marked = !unmarked;
    const bool capitals = is_all_capitals(name) && (marked || first || heading_line);
    const std::u32string probe = capitals ? text::lower(name) : name;
    if (!looks_like_diagnosis(probe, marked || is_short_abbreviation(name) ? 2 : 4)) return;
    if (st.conclusion && (reads_as_prose(name) || (!marked && word_count(name) > 12))) return;
    if (record(i, std::move(name)) && !st.kind_set) {
      st.kind = mk.kind;
      st.kind_set = true;
    }
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // 1. Clean.
    const std::u32string_view cleaned = clean_dx(lines[i], buf);
    // 2. Blank line (the wider reading lets one follow a heading).
    if (cleaned.empty()) {
      if (wide && st.in_list) {
        st.last_row = ListState::NO_ROW;
        continue;
      }
      st.close();
      st.clear_wraps();
      continue;
    }
    // 3. Heading; text after its colon is the list's first line.
    // Every heading spells "diagno" or "problem"; most lines spell neither.
    // (The words of the raw line include those of its cleaned form.)
    const unsigned char w = words ? (*words)[i] : line_words(cleaned);
    const bool heading = (w & (kWordDiagno | kWordProblem)) && is_dx_header(cleaned);
    WideHeading wider;
    if (!heading && wide && ((w & (kWordDiagno | kWordConclusion | kWordProblem)) || cleaned.size() <= 24))
      wider = wide_heading(cleaned);
    if (!heading && wider.section == WideSection::kNone && !st.in_list) continue;  // 4. Outside a list.
    std::u32string line(cleaned);
    const bool heading_line = heading || wider.section != WideSection::kNone;
    if (heading) {
      st.open();
      st.clear_wraps();
      const std::size_t colon = line.find(U':');
      if (colon == std::u32string::npos) continue;
      line = clean_dx(text::trim_left(std::u32string_view(line).substr(colon + 1)));
      if (line.empty()) continue;
    } else if (heading_line) {
      st.open();
      st.clear_wraps();
      st.conclusion = wider.section == WideSection::kConclusion;
      line = clean_dx(text::trim_left(std::u32string_view(line).substr(wider.text_from)));
      if (line.empty()) continue;
    }
    st.fresh = false;
    // 4. Outside a list.
    if (!st.in_list) continue;
    if (wide) {
      if (!(heading_line && split_heading_line(i, line)))
        wide_line(i, heading_line ? std::u32string_view(line) : lines[i], heading_line);
      continue;
    }
    // 5. Stop ("History of ..." is a name under the wider reading; "Plan"
    // ends an Assessment).
    const bool history = wide && is_history_item(line);
    if ((is_stop(line) && !history) || med_cue().contains(line) || (st.conclusion && is_plan(line))) {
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
    if (list_num().match_at(line, 0, m) || (wide && roman_mark().match_at(line, 0, m))) {
      mark_end = m.end();
      marked = st.numbered = true;
    } else if (st.numbered && list_num_bare().match_at(line, 0, m)) {
      mark_end = m.end();
      marked = true;
    }
    // 15. Name (of a conclusion's item, its first sentence).
    std::u32string name = line.substr(mark_end);
    if (st.conclusion) name = std::u32string(first_sentence(name));
    if (role_suffix().search(name, m)) name.erase(m.begin());
    name = trim_fields(text::trim(name));
    // 16 to 19. Name test, cap, duplicate, record.
    if (!take(i, std::move(name), marked)) st.close();
  }
}

}  // namespace icd::scan
