// A clinical XML section's narrative (its <text>) as the lines a reader of the
// record sees: each list item one line (an item of a list inside an item a
// line of detail, as a sub-bullet is), each table row one line (its name
// column's text; a table without headings by its first column, one whose
// headings name no such column not at all), each paragraph and each line of
// loose text one line. Captions and table headings are no lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace icd::readers::cda {

struct NarrativeLine {
  std::string text;   // UTF-8, trimmed
  bool item = false;  // a list item or a table row: the structure marks it as one
};

// Fed the narrative's elements (local names) and text as they stream past.
class NarrativeLines {
 public:
  void start(std::string_view local);
  void end(std::string_view local);
  void text(std::string_view s);
  // The lines so far, with what is pending; the gatherer starts again.
  std::vector<NarrativeLine> take();
  // Lines were left out: the document's narratives passed NARRATIVE_LIMIT.
  bool cut() const { return cut_; }

 private:
  void flush();
  void add(std::string_view line, bool item);
  void end_row();

  std::vector<NarrativeLine> lines_;
  std::string current_;
  bool item_ = false;
  std::vector<std::string> cells_;  // the open table row's cells
  bool in_row_ = false, in_cell_ = false, heading_row_ = true;
  std::size_t name_column_ = 0;
  int caption_ = 0;
  int lists_ = 0;  // lists open
  std::size_t bytes_ = 0;
  bool cut_ = false;
};

// Text kept of a document's narratives: a hostile document's megabytes of
// narrative cost no more than this.
inline constexpr std::size_t NARRATIVE_LIMIT = 4 << 20;

}  // namespace icd::readers::cda
