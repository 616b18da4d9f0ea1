// Scanned pages of one PDF read by OCR ahead of the page loop, on as many
// workers as there are cores. Pages are dispatched and taken in page order,
// so the rows are those of a reading one page at a time. After a stop no
// further page is dispatched; pages already being read are finished and kept.
#pragma once

#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "readers/pdf_document.h"
#include "readers/reader.h"

namespace icd::readers {

inline constexpr int OCR_DPI = 200;

class OcrDispatch {
 public:
  // `pages`: the 0-based indices of the scanned pages, ascending.
  OcrDispatch(PdfDocument& doc, std::vector<int> pages, const ReadContext& ctx, std::string name);
  ~OcrDispatch();  // waits for the pages still being read
  OcrDispatch(const OcrDispatch&) = delete;
  OcrDispatch& operator=(const OcrDispatch&) = delete;

  // Dispatches pages until every worker has one, unless a stop was latched.
  void fill();
  void latch_stop() { stopped_ = true; }
  bool stop_latched() const { return stopped_; }
  // The last page dispatched, -1 before the first.
  int last_dispatched() const { return last_dispatched_; }
  // The OCR text of a dispatched page, once read; no value for a page that
  // was never dispatched. Throws OcrError or core::ReadError for a page that
  // could not be rendered or read. `seconds` is the time the page took.
  std::optional<std::string> take(int page, double& seconds);

 private:
  PdfDocument& doc_;
  std::vector<int> pages_;
  const ReadContext& ctx_;
  std::string name_;
  int workers_;
  std::size_t next_ = 0;
  int last_dispatched_ = -1;
  bool stopped_ = false;
  struct Read {
    std::string text;
    double seconds = 0;
  };
  std::map<int, std::future<Read>> inflight_;
};

// Workers for OCR: one per core, or ICD_OCR_WORKERS when set (for measuring).
int ocr_workers();

// Seconds one page takes the OCR engine, averaged over the pages read so far
// in this process (a typical figure before the first).
double ocr_seconds_per_page();

}  // namespace icd::readers
