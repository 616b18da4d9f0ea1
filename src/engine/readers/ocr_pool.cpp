#include "readers/ocr_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "core/parallel.h"
#include "readers/ocr.h"
#include "readers/pdf_document.h"

namespace icd::readers {
namespace {

std::mutex g_pool_mutex;
std::unique_ptr<core::TaskPool> g_pool;

std::mutex g_timing;
double g_seconds = 0;
int g_pages = 0;

void record_page_time(double seconds) {
  std::lock_guard<std::mutex> lock(g_timing);
  g_seconds += seconds;
  ++g_pages;
}

// The pool with `workers` threads, made anew when a run asks for another
// count (runs are one at a time, so the old one is idle by then).
core::TaskPool& pool(int workers) {
  std::lock_guard<std::mutex> lock(g_pool_mutex);
  const unsigned want = static_cast<unsigned>(std::max(1, workers));
  if (!g_pool || g_pool->size() != want) {
    g_pool.reset();
    g_pool = std::make_unique<core::TaskPool>(want);
    // The workers and their engines end before the OCR library's own caches
    // go at exit.
    static std::once_flag registered;
    std::call_once(registered, [] {
      std::atexit([] {
        std::lock_guard<std::mutex> l(g_pool_mutex);
        g_pool.reset();
      });
    });
  }
  return *g_pool;
}

// The document a worker last rendered from, kept while pages of the same
// reading of it keep coming.
struct OpenDocument {
  std::uint64_t reading = 0;
  std::unique_ptr<PdfDocument> doc;
};

OcrPage render_and_read(const std::string& path, int page, std::uint64_t reading) {
  thread_local OpenDocument open;
  const auto start = std::chrono::steady_clock::now();
  if (!open.doc || open.reading != reading) {
    open.doc.reset();
    open.doc = std::make_unique<PdfDocument>(path);
    open.reading = reading;
  }
  const GrayImage image = open.doc->render_gray(page, OCR_DPI);
  OcrOutput read = ocr_words(image, image.dpi);
  OcrPage result{std::move(read.text), 0, std::move(read.words)};
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  record_page_time(result.seconds);
  return result;
}

}  // namespace

std::future<OcrPage> read_page_by_ocr(const std::string& path, int page, int workers, std::uint64_t reading) {
  return pool(workers).submit([path, page, reading] { return render_and_read(path, page, reading); });
}

std::uint64_t new_reading() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

int default_ocr_workers() {
  if (const char* w = std::getenv("ICD_OCR_WORKERS")) return std::max(1, std::atoi(w));
  return static_cast<int>(core::cores());
}

double ocr_seconds_per_page() {
  std::lock_guard<std::mutex> lock(g_timing);
  return g_pages ? g_seconds / g_pages : 3.0;
}

}  // namespace icd::readers
