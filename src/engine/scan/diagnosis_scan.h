// The named-diagnosis scanner over one run of lines: its state and its steps.
// diagnoses.cpp drives it line by line and holds the default reading's steps;
// wide_list.cpp holds the wider reading's step for a line inside a list.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/code_list.h"
#include "core/records.h"
#include "scan/line_types.h"
#include "scan/list_items.h"
#include "scan/seen.h"

namespace icd::text {
class Regex;
}

namespace icd::scan::detail {

// Whether a line carries a code of the list (a coded line is the code scan's).
bool has_listed_code(std::u32string_view line, const core::CodeList& codes);
// "Problem name: Gout", "Condition: Gout": the field before a name.
const text::Regex& dx_field();
// "Page 2 of 3", "Last Reviewed Date:": a stamp between entries.
const text::Regex& meta_skip();
// " - primary", " - secondary" after a name.
const text::Regex& role_suffix();

struct ListState {
  bool in_list = false;
  int captured = 0;
  static constexpr std::size_t NO_ROW = static_cast<std::size_t>(-1);
  std::size_t last_row = NO_ROW;  // index into the results of the row a wrapped line joins
  std::size_t last_line = 0;      // the line of that row
  bool drop_wrap = false;
  bool numbered = false;
  bool meta_wrap = false;
  bool field_wrap = false;
  bool conclusion = false;  // wider reading: an Impression or Assessment section
  // Wider reading: the mark of the list's first item; lines under another
  // mark are its sub-items or prose. A differential suspends the list until
  // its next item.
  MarkKind kind = MarkKind::kNone;
  bool kind_set = false;
  bool suspended = false;
  bool any_line = false;  // a line since the heading
  bool uncapped = false;  // lists the document's structure marks: no cap on their items (kept by open())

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
    kind = MarkKind::kNone;
    kind_set = suspended = any_line = false;
  }
  // A field label or stamp that ended the previous list must not swallow
  // the first entry of the next one.
  void clear_wraps() { field_wrap = meta_wrap = false; }
  void set_kind(MarkKind k) {
    kind = k;
    kind_set = true;
  }
};

class DiagnosisScan {
 public:
  DiagnosisScan(const core::CodeList& codes, const LocFor& loc_for, std::vector<core::Row>& results, SeenSet& seen,
                bool ocr, bool wide)
      : codes_(codes), loc_for_(loc_for), results_(results), seen_(seen), ocr_(ocr), wide_(wide) {}

  // Line i; `words` holds each line's trigger words, or is null.
  void line(std::size_t i, std::u32string_view raw, const LineWordsList* words);

  // A list its document marks as one, with no heading line: opened here.
  void open_listed(bool conclusion);
  // Line i of such a list; `item`: its structure marks it as an item.
  void listed_line(std::size_t i, std::u32string_view raw, bool item);

 private:
  // Step 2.
  void blank();
  // Step 3: whether line i opens a section; `text` becomes what follows its
  // heading (the line itself when it is no heading).
  bool heading(std::u32string_view cleaned, unsigned char words, std::u32string& text);
  // Steps 5 to 19, the default reading of a line inside a list.
  void default_line(std::size_t i, std::u32string line);
  // Steps 6 to 12: packaging between entries; true when the line is passed
  // over. `line` loses a name field's label.
  bool packaging(std::u32string& line);
  // Step 13: a wrapped line joins the row above; true when consumed.
  bool wrapped(std::u32string_view line);
  // Step 14: the end of the numbering mark, and whether there is one.
  std::size_t mark_end(std::u32string_view line, bool& marked);
  // The wider reading of a line inside a list (wide_list.cpp).
  void wide_line(std::size_t i, std::u32string_view raw, bool heading_line, bool item = false);
  bool wide_passed_over(std::u32string_view cleaned, std::u32string_view raw, const ListMark& mark);
  bool wide_ends_list(std::u32string_view cleaned, std::u32string_view raw);
  void wide_take(std::size_t i, std::u32string_view item, const ListMark& mark, bool first, bool heading_line);
  // A heading line too long to be one name, split into its names.
  bool split_heading_line(std::size_t i, const std::u32string& line);
  // Steps 16 to 19 for one name: false when it fails the name test.
  bool take(std::size_t i, std::u32string name, bool marked);
  // Steps 17 to 19: cap, duplicate, record.
  bool record(std::size_t i, std::u32string name);
  void join(std::u32string_view line);
  // Where `name`, made of the line in hand, stands in its location's text.
  std::optional<core::Span> name_span(std::u32string_view name) const;

  const core::CodeList& codes_;
  const LocFor& loc_for_;
  std::vector<core::Row>& results_;
  SeenSet& seen_;
  const bool ocr_;
  const bool wide_;
  ListState st_;
  // The line in hand as its reader handed it over, and its number.
  std::u32string_view raw_;
  std::size_t cur_ = 0;
  std::u32string buf_;  // the cleaned line, when cleaning had to copy it
};

}  // namespace icd::scan::detail
