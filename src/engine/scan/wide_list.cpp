// The wider reading's step for a line inside a diagnosis list: where the list
// ends, which lines it passes over, and the name an item gives.
#include "scan/diagnosis_scan.h"

#include <algorithm>

#include "scan/line_tests.h"
#include "scan/other_codes.h"
#include "scan/wide_headings.h"
#include "text/regex.h"
#include "text/unicode.h"

namespace icd::scan::detail {
namespace {

// "c/b", "x2": fewer than three letters, unless an abbreviation ("RA").
bool too_few_letters(std::u32string_view name) {
  std::size_t letters = 0;
  for (char32_t c : name) letters += text::is_lower(c) || (c >= 'A' && c <= 'Z');
  return letters < 3 && !is_short_abbreviation(name);
}

bool has_letter(std::u32string_view s) {
  return std::any_of(s.begin(), s.end(), [](char32_t c) { return text::is_lower(c) || (c >= 'A' && c <= 'Z'); });
}

}  // namespace

// A line that is no name is passed over; only a heading ends the list.
void DiagnosisScan::wide_line(std::size_t i, std::u32string_view raw, bool heading_line, bool item) {
  raw = text::trim(raw);
  const std::u32string cleaned = clean_dx(raw);
  if (cleaned.empty()) return;
  ListMark mark = list_mark(raw);
  // An item its document's structure marks is one of the list's, whatever
  // mark its text shows (or none); the mark is no part of its name.
  if (item) mark.kind = MarkKind::kBullet;
  const bool unmarked = mark.kind == MarkKind::kNone;
  if (unmarked && !heading_line && wide_ends_list(cleaned, raw)) {
    st_.close();
    return;
  }
  const bool first = !st_.any_line;
  st_.any_line = true;
  if (is_differential_heading(cleaned)) {
    st_.suspended = true;
    return;
  }
  if (st_.suspended) {
    if (unmarked || !st_.kind_set || mark.kind != st_.kind) return;
    st_.suspended = false;
  }
  const bool joins = st_.last_row != ListState::NO_ROW && st_.last_line + 1 == i;
  // Under another mark than the list's: a sub-item or prose.
  if (st_.kind_set && mark.kind != st_.kind) {
    st_.last_row = ListState::NO_ROW;
    return;
  }
  // A marked item sets the list's mark even when it is no name itself, so
  // that the lines under a failing first item stay out; a stray mark with no
  // words does not.
  if (!unmarked && !st_.kind_set && has_letter(raw.substr(mark.end))) st_.set_kind(mark.kind);
  if (wide_passed_over(cleaned, raw, mark)) {
    st_.last_row = ListState::NO_ROW;
    return;
  }
  if (unmarked && text::is_lower(cleaned.front()) && joins) {
    join(cleaned);
    st_.last_line = i;
    return;
  }
  st_.last_row = ListState::NO_ROW;
  wide_take(i, raw.substr(mark.end), mark, first, heading_line);
}

void DiagnosisScan::open_listed(bool conclusion) {
  st_.open();
  st_.clear_wraps();
  st_.conclusion = conclusion;
  st_.uncapped = true;
}

// A paragraph may still be a heading that ends the list ("Plan:") or opens
// another; an item is read as one.
void DiagnosisScan::listed_line(std::size_t i, std::u32string_view raw, bool item) {
  raw_ = raw;
  cur_ = i;
  if (!item) {
    line(i, raw, nullptr);
    return;
  }
  if (st_.in_list) wide_line(i, raw, false, true);
}

// A heading ("Plan", "SOCIAL HISTORY", a line in capitals after the first).
bool DiagnosisScan::wide_ends_list(std::u32string_view cleaned, std::u32string_view raw) {
  const bool capitals = st_.any_line && is_all_capitals(cleaned) && !is_short_abbreviation(cleaned);
  if (is_axis_label(cleaned)) return false;
  return (is_stop(cleaned) && !is_history_item(cleaned)) || ends_list(raw) || (st_.conclusion && is_plan(cleaned)) ||
         capitals;
}

// Column labels, packaging, stamps, coded lines and fields.
bool DiagnosisScan::wide_passed_over(std::u32string_view cleaned, std::u32string_view raw, const ListMark& mark) {
  text::Match m;
  return noise_squash().contains(squash(cleaned)) || is_block_noise(cleaned) || meta_skip().match_at(cleaned, 0, m) ||
         has_listed_code(cleaned, codes_) || is_field_value(raw.substr(mark.end));
}

void DiagnosisScan::wide_take(std::size_t i, std::u32string_view item, const ListMark& mark, bool first,
                              bool heading_line) {
  text::Match m;
  if (dx_field().match_at(item, 0, m)) item = text::trim(item.substr(m.end()));
  if (is_rule_out(item)) return;
  std::u32string name = item_name(item);
  if (role_suffix().search(name, m)) name.erase(m.begin());
  name = trim_fields(text::trim(name));
  // A medication is judged by the name, not its line: "Migraine.  Sumatriptan
  // 50 mg given." names a diagnosis.
  if (name.empty() || is_negated(name) || is_not_diagnosis(name) || too_few_letters(name) || med_cue().contains(name))
    return;
  // A short abbreviation alone on its line, and a line in capitals that is
  // an item or opens the section, are names too.
  const bool marked = mark.kind != MarkKind::kNone;
  const bool capitals = is_all_capitals(name) && (marked || first || heading_line);
  const std::u32string probe = capitals ? text::lower(name) : name;
  if (!looks_like_diagnosis(probe, marked || is_short_abbreviation(name) ? 2 : 4)) return;
  if (st_.conclusion && (reads_as_prose(name) || (!marked && word_count(name) > 12))) return;
  if (record(i, std::move(name)) && !st_.kind_set) st_.set_kind(mark.kind);
}

// A heading line too long to be one name: its diagnoses one by one, when
// every part reads as a name of its own (a sentence or a medication list
// split at its commas does not).
bool DiagnosisScan::split_heading_line(std::size_t i, const std::u32string& line) {
  if (line.size() <= LONGEST_NAME || line.find_first_of(U",;") == std::u32string::npos) return false;
  std::vector<std::u32string> names;
  for (const std::u32string& part : split_names(line)) names.push_back(trim_fields(clean_dx(part)));
  const bool all_names = std::all_of(names.begin(), names.end(), [&](const std::u32string& n) {
    return !n.empty() && !text::is_lower(n.front()) && looks_like_diagnosis(n) && !reads_as_prose(n) &&
           !has_listed_code(n, codes_);
  });
  if (!all_names) return false;
  for (std::u32string& n : names) take(i, std::move(n), false);
  return true;
}

}  // namespace icd::scan::detail
