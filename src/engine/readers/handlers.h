// What one reader lends another: the Blue Button report's banner and its
// reading of a PDF's text layers, for the PDF reader.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "readers/block_sink.h"

namespace icd::readers {

// The banner of a VA Blue Button report in a document's first bytes.
bool is_blue_button(std::string_view head);

// A page's text layer, by its number.
struct LayerPage {
  int number = 0;
  std::string text;  // UTF-8, one line a line
};
// A Blue Button report saved as PDF: the text layers of its pages (those not
// left to OCR), in page order, read as the text report is, each finding
// placed on its page. The PDF reader hands them over when the first page
// carries the report's banner.
void read_blue_button_pages(std::span<const LayerPage> pages, BlockSink& sink);

}  // namespace icd::readers
