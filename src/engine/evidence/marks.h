// Where a finding's span stands in what is shown of it: bytes of the lines of
// a text excerpt, boxes on a page drawn from its text layer, the words OCR
// read on a scanned page. The span was set when the finding was made; nothing
// here looks for the finding again.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "core/records.h"
#include "evidence/evidence.h"
#include "readers/pdf_document.h"
#include "scan/ink.h"

namespace icd::evidence {

// The marks of `span` in a text excerpt whose line `at` is the finding's:
// bytes of that line, and of the lines after it the span runs on to.
void mark_text(TextEvidence& text, const core::Span& span);

// The boxes, in the pixels of `picture`, of the code points [begin, end) of
// a page whose characters have `boxes` (one per code point, a line feed's
// empty): one box per line the span covers.
std::vector<Box> layer_boxes(std::span<const readers::PageRect> boxes, const core::Span& span,
                             const readers::GrayImage& picture);

// The boxes of the recognised words under the span, and their text as read.
std::vector<Box> word_boxes(std::span<const scan::InkWord> words, const core::Span& span);

}  // namespace icd::evidence
