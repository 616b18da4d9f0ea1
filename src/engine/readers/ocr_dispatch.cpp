#include "readers/ocr_dispatch.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <cstdlib>
#include <memory>
#include <thread>

#include "readers/ocr.h"

namespace icd::readers {

namespace {

std::mutex g_timing;
double g_seconds = 0;
int g_pages = 0;

void record_page_time(double seconds) {
  std::lock_guard<std::mutex> lock(g_timing);
  g_seconds += seconds;
  ++g_pages;
}

}  // namespace

double ocr_seconds_per_page() {
  std::lock_guard<std::mutex> lock(g_timing);
  return g_pages ? g_seconds / g_pages : 3.0;
}

int ocr_workers() {
  if (const char* w = std::getenv("ICD_OCR_WORKERS")) return std::max(1, std::atoi(w));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

OcrDispatch::OcrDispatch(PdfDocument& doc, std::vector<int> pages, const ReadContext& ctx, std::string name)
    : doc_(doc), pages_(std::move(pages)), ctx_(ctx), name_(std::move(name)), workers_(ocr_workers()) {}

OcrDispatch::~OcrDispatch() {
  for (auto& [page, fut] : inflight_) fut.wait();
}

void OcrDispatch::fill() {
  while (!stopped_ && next_ < pages_.size() && static_cast<int>(inflight_.size()) < workers_) {
    const int page = pages_[next_++];
    ctx_.emit("   OCR " + name_ + " page " + std::to_string(page + 1) + " (" + std::to_string(next_) + "/" +
              std::to_string(pages_.size()) + ")...");
    last_dispatched_ = page;
    try {
      const auto start = std::chrono::steady_clock::now();
      auto image = std::make_shared<GrayImage>(doc_.render_gray(page, OCR_DPI));
      inflight_[page] = std::async(std::launch::async, [image, start] {
        Read r{ocr_image(*image, image->dpi), 0};
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        record_page_time(r.seconds);
        return r;
      });
    } catch (...) {
      std::promise<Read> failed;
      failed.set_exception(std::current_exception());
      inflight_[page] = failed.get_future();
    }
  }
}

std::optional<std::string> OcrDispatch::take(int page, double& seconds) {
  const auto it = inflight_.find(page);
  if (it == inflight_.end()) return std::nullopt;
  std::future<Read> fut = std::move(it->second);
  inflight_.erase(it);
  seconds = 0;
  Read r = fut.get();
  seconds = r.seconds;
  return std::move(r.text);
}

}  // namespace icd::readers
