// Whether a rendered page holds ink worth reading: the backs of scanned
// sheets are not worth seconds of OCR each.
#pragma once

#include "readers/pdf_document.h"

namespace icd::readers {

// True when the page has marks that stand out from its background (darker
// or lighter, so light text on a dark page counts) over more pixels than
// specks of scanner dust: a few letters are enough.
bool has_ink(const GrayImage& image);

}  // namespace icd::readers
