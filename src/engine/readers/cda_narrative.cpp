#include "readers/cda_narrative.h"

#include <algorithm>
#include <array>

#include "text/ascii.h"

namespace icd::readers::cda {
namespace {

constexpr std::size_t NO_COLUMN = static_cast<std::size_t>(-1);

// White space runs made one space, both ends trimmed.
std::string collapse(std::string_view s) {
  std::string out;
  bool space = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

// The column of a problem table that holds the names, by its heading.
bool names_column(std::string_view heading) {
  const std::string lower = text::ascii_lower(heading);
  static constexpr std::array<std::string_view, 8> WORDS = {"problem",     "diagnos",    "condition",  "name",
                                                            "description", "assessment", "impression", "finding"};
  return std::any_of(WORDS.begin(), WORDS.end(),
                     [&](std::string_view w) { return lower.find(w) != std::string::npos; });
}

}  // namespace

void NarrativeLines::add(std::string_view line, bool item) {
  std::string t = collapse(line);
  if (t.empty()) return;
  if (bytes_ >= NARRATIVE_LIMIT) {
    cut_ = true;
    return;
  }
  bytes_ += t.size();
  lines_.push_back({std::move(t), item});
}

// An item is one line however its text wraps; loose text keeps its lines.
void NarrativeLines::flush() {
  if (item_) {
    add(current_, true);
  } else {
    std::size_t from = 0;
    for (std::size_t nl = current_.find('\n'); from <= current_.size(); nl = current_.find('\n', from)) {
      if (nl == std::string::npos) nl = current_.size();
      add(std::string_view(current_).substr(from, nl - from), false);
      from = nl + 1;
    }
  }
  current_.clear();
}

// A row of headings picks the names column; a row of data gives its name.
void NarrativeLines::end_row() {
  in_row_ = in_cell_ = false;
  if (cells_.empty()) return;
  if (heading_row_) {
    // Headings that name no column of names: a table of something else.
    name_column_ = NO_COLUMN;
    for (std::size_t c = 0; c < cells_.size() && name_column_ == NO_COLUMN; ++c)
      if (names_column(cells_[c])) name_column_ = c;
  } else if (name_column_ < cells_.size()) {
    add(cells_[name_column_], true);
  }
  cells_.clear();
}

void NarrativeLines::start(std::string_view local) {
  if (local == "caption") {
    ++caption_;
  } else if (local == "item") {
    flush();
    // An item of a list inside an item is a detail of it, as a sub-bullet is.
    item_ = lists_ <= 1;
  } else if (local == "list") {
    flush();
    ++lists_;
  } else if (local == "paragraph" || local == "br") {
    flush();
  } else if (local == "table") {
    flush();
    name_column_ = 0;
  } else if (local == "tr") {
    flush();
    cells_.clear();
    in_row_ = true;
    heading_row_ = true;
  } else if ((local == "td" || local == "th") && in_row_) {
    cells_.emplace_back();
    in_cell_ = true;
    if (local == "td") heading_row_ = false;
  }
}

void NarrativeLines::end(std::string_view local) {
  if (local == "caption") {
    caption_ = std::max(0, caption_ - 1);
  } else if (local == "item") {
    flush();
    item_ = false;
  } else if (local == "list") {
    flush();
    lists_ = std::max(0, lists_ - 1);
  } else if (local == "paragraph") {
    flush();
  } else if (local == "tr") {
    end_row();
  } else if (local == "td" || local == "th") {
    in_cell_ = false;
  }
}

void NarrativeLines::text(std::string_view s) {
  if (caption_ > 0) return;
  if (in_row_) {
    // Between the cells of a row is only white space.
    if (in_cell_ && !cells_.empty() && cells_.back().size() < NARRATIVE_LIMIT) cells_.back().append(s);
    return;
  }
  if (current_.size() < NARRATIVE_LIMIT) current_.append(s);
}

std::vector<NarrativeLine> NarrativeLines::take() {
  flush();
  item_ = false;
  std::vector<NarrativeLine> out;
  out.swap(lines_);
  return out;
}

}  // namespace icd::readers::cda
