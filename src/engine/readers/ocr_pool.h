// The OCR workers of a run: one per core (or as many as the run asks for),
// shared by the scanned pages of every file of the run, so a folder of
// one-page scans keeps every core busy. A worker renders its page from a copy
// of the document it opens itself, then reads it with the pool's engines.
// The run owns the pool: its threads, engines and timings end with it.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "readers/ocr_module.h"

#include "core/parallel.h"
#include "readers/ocr.h"
#include "readers/ocr_cache.h"
#include "readers/ocr_page.h"
#include "readers/source.h"

namespace icd::readers {

class PdfDocument;

struct OcrPage {
  std::string text;            // recognised lines in reading order, joined by "\n"
  double seconds = 0;          // rendering and reading took this long
  bool blank = false;          // no ink worth reading: not sent to the engine
  std::vector<OcrWord> words;  // the words of `text`, with their confidence
};

// Seconds a page takes before any has been timed.
inline constexpr double TYPICAL_OCR_SECONDS = 3.0;

class OcrPool {
 public:
  // `cache` may be null: every page is then read afresh.
  explicit OcrPool(int workers, std::shared_ptr<const OcrCache> cache = nullptr);
  ~OcrPool();  // lets the pages already handed over finish
  OcrPool(const OcrPool&) = delete;
  OcrPool& operator=(const OcrPool&) = delete;

  int workers() const { return workers_; }
  const OcrCache* cache() const { return cache_.get(); }

  // Reads page `page` (0-based) of the PDF `source`. `reading` tells one
  // reading of a file from another (a file read again may have changed);
  // `file_digest` is the file's SHA-256 when there is a cache. The future
  // throws OcrError or core::ReadError for a page that could not be rendered
  // or read.
  std::future<OcrPage> read_page(const Source& source, const std::string& file_digest, int page, std::uint64_t reading);

  // A number no other reading of a file in this pool has had.
  std::uint64_t new_reading();

  // Seconds one page takes, averaged over the pages read so far.
  double seconds_per_page() const;

 private:
  OcrPage render_and_read(const Source& document, const std::string& file_digest, int page, std::uint64_t reading);

  int workers_;
  std::shared_ptr<const OcrCache> cache_;
  OcrEngines engines_;
  mutable std::mutex m_;
  double seconds_ = 0;
  int pages_ = 0;
  std::uint64_t readings_ = 0;
  // The document each worker last rendered from, kept while pages of the
  // same reading of it keep coming; closed by the pool, after its threads.
  struct OpenDocument {
    std::uint64_t reading = 0;
    std::unique_ptr<PdfDocument> doc;
  };
  std::map<std::thread::id, OpenDocument> open_;  // each entry used by its thread alone
  std::unique_ptr<core::TaskPool> threads_;       // made on the first page; ended first
};

// Workers when a run does not say: one per core, or ICD_OCR_WORKERS (for measuring).
int default_ocr_workers();

// How long OCR of `pages` pages takes on `workers` workers at
// `seconds_per_page` each: whole rounds of pages. The one estimate the log
// announces and the progress line counts down.
double ocr_seconds(int pages, int workers, double seconds_per_page);

}  // namespace icd::readers
