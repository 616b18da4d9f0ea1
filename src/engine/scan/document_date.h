// The document's own date: the visit, service, report or printed date its
// header or first lines name, as the document writes it.
#pragma once

#include <string_view>

#include "scan/line_types.h"

namespace icd::scan {

// How many of a document's (or a page's) first lines are its header.
inline constexpr std::size_t DOCUMENT_DATE_LINES = 12;

// The first date in the first DOCUMENT_DATE_LINES lines that a label names
// as the document's ("Date of visit:", "Report date", "Printed", "DOS",
// "Date:"); empty when none does. Birth dates never count.
std::u32string_view document_date(const Lines& lines);

}  // namespace icd::scan
