/*
 * Runs page OCR on a thread pool made at the first read_page(). Each task renders from a document
 * its own thread keeps open, reads with the shared engines and cache, and adds its time to the
 * totals. The mutex covers only the shared bookkeeping; rendering and reading run outside it, so
 * pages proceed in parallel.
 */
#include "readers/ocr_pool.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "readers/pdf_document.h"

namespace icd::readers {

OcrPool::OcrPool(int workers, std::shared_ptr<const OcrCache> cache)
    : workers_(std::max(1, workers)), cache_(std::move(cache)) {}

OcrPool::~OcrPool() {
  threads_.reset();  // before the engines they read with
  // Comes after the threads have ended, so entries stored by the last pages are counted.
  if (cache_) cache_->trim_if_grown();
}

std::future<OcrPage> OcrPool::read_page(const Source& source, const std::string& file_digest, int page,
                                        std::uint64_t reading) {
  {
    std::lock_guard<std::mutex> lock(m_);
    if (!threads_) threads_ = std::make_unique<core::TaskPool>(static_cast<unsigned>(workers_));
  }
  return threads_->submit(
      [this, source, file_digest, page, reading] { return render_and_read(source, file_digest, page, reading); });
}

OcrPage OcrPool::render_and_read(const Source& document, const std::string& file_digest, int page,
                                 std::uint64_t reading) {
  OpenDocument* mine;
  {
    // Guards the map against insertions by other workers; the element itself then needs no lock.
    std::lock_guard<std::mutex> lock(m_);
    mine = &open_[std::this_thread::get_id()];  // a map's elements stay where they are
  }
  OpenDocument& open = *mine;
  const auto start = std::chrono::steady_clock::now();
  // new_reading() starts at 1, so a fresh element's 0 matches no number it gives. Resetting first
  // closes the old document before the next opens, and if opening throws, the next page tries
  // again.
  if (!open.doc || open.reading != reading) {
    open.doc.reset();
    open.doc = std::make_unique<PdfDocument>(document);
    open.reading = reading;
  }
  OcrSource source{engines_, cache_.get(), file_digest};
  CachedPage read = read_scanned_page(*open.doc, page, source);
  OcrPage result{std::move(read.text), 0, read.blank, std::move(read.words)};
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::lock_guard<std::mutex> lock(m_);
  // Pages served from the cache count in the average as well; pages that threw do not.
  seconds_ += result.seconds;
  ++pages_;
  return result;
}

std::uint64_t OcrPool::new_reading() {
  std::lock_guard<std::mutex> lock(m_);
  return ++readings_;
}

double OcrPool::seconds_per_page() const {
  std::lock_guard<std::mutex> lock(m_);
  return pages_ ? seconds_ / pages_ : TYPICAL_OCR_SECONDS;
}

int default_ocr_workers() {
  // Text that is not a number gives 0 from atoi and so one worker.
  if (const char* w = std::getenv("ICD_OCR_WORKERS")) return std::max(1, std::atoi(w));
  return static_cast<int>(core::cores());
}

double ocr_seconds(int pages, int workers, double seconds_per_page) {
  if (pages <= 0) return 0;
  workers = std::clamp(workers, 1, pages);
  // Rounds up: 10 pages on 4 workers take (10 + 3) / 4 = 3 rounds, or 9 seconds at 3.0 each.
  const int rounds = (pages + workers - 1) / workers;
  return rounds * seconds_per_page;
}

}  // namespace icd::readers
