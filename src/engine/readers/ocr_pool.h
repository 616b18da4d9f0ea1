// The OCR workers of the process: one per core (or as many as a run asks
// for), shared by the scanned pages of every file of a run, so a folder of
// one-page scans keeps every core busy. A worker renders its page from a copy
// of the document it opens itself, then reads it with its OCR engine.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <vector>

#include "readers/ocr_module.h"

namespace icd::readers {

inline constexpr int OCR_DPI = 200;

struct OcrPage {
  std::string text;            // recognised lines in reading order, joined by "\n"
  double seconds = 0;          // rendering and reading took this long
  std::vector<OcrWord> words;  // the words of `text`, with their confidence
};

// Reads page `page` (0-based) of the PDF at `path` on one of `workers`
// workers. `reading` tells one reading of a file from another (a file read
// again may have changed). The future throws OcrError or core::ReadError for
// a page that could not be rendered or read.
std::future<OcrPage> read_page_by_ocr(const std::string& path, int page, int workers, std::uint64_t reading);

// A number no other reading of a file has had.
std::uint64_t new_reading();

// Workers when a run does not say: one per core, or ICD_OCR_WORKERS (for measuring).
int default_ocr_workers();

// Seconds one page takes, averaged over the pages read so far in this
// process (a typical figure before the first).
double ocr_seconds_per_page();

}  // namespace icd::readers
