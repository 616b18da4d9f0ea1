// The wider reading's rules for one line of a diagnosis list in a clinical
// note: its list mark, cleaning an item into a diagnosis name, and the items
// and lines that are no diagnosis (rule-outs, negations, plans, fields, the
// headings that end a list). Pure functions, for any reader that meets lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace icd::scan {

enum class MarkKind : unsigned char {
  kNone,
  kNumber,  // 1.  1)  (1)  #1  and a bare "1 " before a word
  kLetter,  // a)  b.
  kRoman,   // IV.
  kBullet,  // •  *  +  ▪  and check marks
  kDash,    // -  –  —
};

struct ListMark {
  MarkKind kind = MarkKind::kNone;
  std::size_t end = 0;  // where the item's text begins
};

// The mark that opens `line`, if any (leading white space allowed).
ListMark list_mark(std::u32string_view line);

// A list item (without its mark) as a diagnosis name: markdown emphasis, an
// axis label and the closing period dropped; a hedged or commenting tail
// ("– likely viral", ", possibly embolic", "→ needs review") cut off; a long
// item cut at its first clause. Empty when nothing is left.
std::u32string item_name(std::u32string_view item);

// "R/O sepsis", "rule out MI", "?appendicitis", "Possible CVA", "Fatigue ?",
// "... – unlikely": a possibility, not a diagnosis.
bool is_rule_out(std::u32string_view item);

// "No acute hemorrhage", "Nil red flags": a negated finding.
bool is_negated(std::u32string_view name);

// Plans, encounters, orders, results and signatures that sit in diagnosis
// lists: "Recommend MRI", "Preop examination", "Clear margins", "- Dr. Lee, MD".
bool is_not_diagnosis(std::u32string_view name);

// A field with a value that is no name: "Total NIHSS: 6", "Margins: Pending".
bool is_field_value(std::u32string_view line);

// A heading that ends a note's diagnosis list: "Plan", "P", "Ix", "F/U",
// "Safety net:", "Billing: Level B", a markdown heading, "RECOMMENDATION:".
bool ends_list(std::u32string_view line);

// "DDx", "Differentials considered", "Less likely:": what follows are
// possibilities until the list's next item.
bool is_differential_heading(std::u32string_view line);

// "Axis I:", "AXIS III -": a multiaxial line, an item and not a heading.
bool is_axis_label(std::u32string_view line);

// HTN, DM, CAD, COPD, OSA, T2DM: a short abbreviation in capitals.
bool is_short_abbreviation(std::u32string_view name);

// Letters only in capitals (and at least two of them).
bool is_all_capitals(std::u32string_view s);

// Runs of non-space code points.
std::size_t word_count(std::u32string_view s);

}  // namespace icd::scan
