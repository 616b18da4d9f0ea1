// Scanned pages of one PDF sent to the OCR workers ahead of the page loop, a
// few more than there are workers. Pages are sent and taken in page order, so
// the rows are those of a reading one page at a time. After a stop no further
// page is sent; pages already being read are finished and kept.
#pragma once

#include <cstdint>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "readers/ocr_pool.h"
#include "readers/reader.h"

namespace icd::readers {

class OcrDispatch {
 public:
  // `pages`: the 0-based indices of the scanned pages of `source`,
  // ascending, read on `pool`; `digest`: the file's SHA-256 when the pool has
  // a cache.
  OcrDispatch(Source source, std::vector<int> pages, const ReadContext& ctx, std::string name, OcrPool* pool,
              std::string digest);
  ~OcrDispatch();  // waits for the pages still being read
  OcrDispatch(const OcrDispatch&) = delete;
  OcrDispatch& operator=(const OcrDispatch&) = delete;

  // Sends pages until enough are in flight, unless a stop was latched.
  void fill();
  void latch_stop() { stopped_ = true; }
  bool stop_latched() const { return stopped_; }
  // The last page sent, -1 before the first.
  int last_dispatched() const { return last_dispatched_; }
  // A sent page once read; no value for a page that was never sent. Throws
  // OcrError or core::ReadError for a page that could not be rendered or read.
  std::optional<OcrPage> take(int page);

 private:
  Source source_;
  std::vector<int> pages_;
  const ReadContext& ctx_;
  std::string name_;
  OcrPool* pool_;
  std::string digest_;
  std::uint64_t reading_;
  std::size_t next_ = 0;
  int last_dispatched_ = -1;
  bool stopped_ = false;
  std::map<int, std::future<OcrPage>> inflight_;
};

}  // namespace icd::readers
