// The tables of a parsed HTML document, each cell placed in the document's
// text as the HTML reader makes it: for reading a printout's problem tables
// by their columns.
#pragma once

#include <gumbo.h>

#include <string_view>
#include <unordered_map>
#include <vector>

#include "scan/problem_table.h"

namespace icd::readers {

// Where each text node's text begins in the document's text (code points).
using TextPlaces = std::unordered_map<const GumboNode*, std::size_t>;

// Every table of the document, in document order, with the heading it stands
// under (its caption, else the nearest heading before it), its column
// headings (its first row, when that row is of heading cells or the table's
// head) and its other rows. Nested tables are tables of their own.
std::vector<scan::Table> html_tables(const GumboOutput& doc, const TextPlaces& places, std::u32string_view text);

}  // namespace icd::readers
