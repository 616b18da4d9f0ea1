/*
 * Keeps a bounded window of pages in flight: fill() submits them in list order and files each
 * future under its page index, and take() removes that future and waits for it. Each page taken
 * frees a place that the next fill() can use.
 */
#include "readers/ocr_dispatch.h"

namespace icd::readers {

OcrDispatch::OcrDispatch(Source source, std::vector<int> pages, const ReadContext& ctx, std::string name, OcrPool* pool,
                         std::string digest)
    : source_(std::move(source)),
      pages_(std::move(pages)),
      ctx_(ctx),
      name_(std::move(name)),
      pool_(pool),
      digest_(std::move(digest)),
      reading_(pool ? pool->new_reading() : 0) {}

OcrDispatch::~OcrDispatch() {
  // wait() and not get(): a page's stored exception must not leave the destructor.
  for (auto& [page, fut] : inflight_) fut.wait();
}

void OcrDispatch::fill() {
  // One page beyond the workers keeps each of them fed as pages are taken.
  const std::size_t ahead = static_cast<std::size_t>(ctx_.ocr_workers) + 1;
  while (pool_ && !stopped_ && next_ < pages_.size() && inflight_.size() < ahead) {
    const int page = pages_[next_++];
    ctx_.emit("   OCR " + name_ + " page " + std::to_string(page + 1) + " (" + std::to_string(next_) + "/" +
              std::to_string(pages_.size()) + ")...");
    last_dispatched_ = page;
    inflight_[page] = pool_->read_page(source_, digest_, page, reading_);
  }
}

std::optional<OcrPage> OcrDispatch::take(int page) {
  const auto it = inflight_.find(page);
  if (it == inflight_.end()) return std::nullopt;
  std::future<OcrPage> fut = std::move(it->second);
  // Erased before get(), which may throw, so a failed page does not keep its place in the window.
  inflight_.erase(it);
  return fut.get();
}

}  // namespace icd::readers
