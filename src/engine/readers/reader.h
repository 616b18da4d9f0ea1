// What every reader may see of the run: the OCR switch, the observer for
// progress and stop, where its page counts go, its deadline.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/code_list.h"
#include "core/observer.h"
#include "core/parallel.h"
#include "core/records.h"

namespace icd::readers {

class OcrPool;

struct ReadContext {
  bool ocr = true;
  int ocr_workers = 1;                     // OCR workers of the run
  OcrPool* ocr_pool = nullptr;             // the run's OCR workers; none: a reader makes its own
  core::RunObserver* observer = nullptr;   // none: standard error, never stopped
  core::FileProgress* progress = nullptr;  // none: page counts go nowhere
  core::CoreSlots* spare = nullptr;        // cores a reader may borrow for one file; none: its own thread only
  bool wide_headings = false;              // the wider reading of diagnosis sections
  bool all_coded = false;                  // clinical XML: every coded element, not only diagnoses
  int embedded_depth = 0;                  // documents this one is embedded in
  // Bytes of text the file and every document inside it may still expand to
  // (embedded bodies, entity expansions), shared with the readers of its
  // embedded documents so that nesting cannot multiply what one file costs.
  // None: the reader of the outermost document sets it.
  std::int64_t* expansion_left = nullptr;
  const core::CodeList* icd9 = nullptr;  // ICD-9-CM titles, for codes given without words; none: not named

  core::RunObserver& out() const { return observer ? *observer : core::default_observer(); }
  void emit(const std::string& line) const { out().progress(line); }
  void notice(const std::string& line) const { out().notice(line); }
  // When reading the file in hand must end: a file that takes longer is
  // ended with a note and the run goes on. None for PDF, whose pages have a
  // limit of their own.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();

  bool timed_out() const { return std::chrono::steady_clock::now() >= deadline; }
  // Polled between files, pages and pieces of a file: the run was stopped, or
  // the file's time is up.
  bool stopped() const { return (observer && observer->stop_requested()) || timed_out(); }
  std::string stop_hint() const { return out().stop_hint(); }
  void pages(int done, int total) const {
    if (progress) progress->pages(done, total);
  }
  void ocr_planned(int pages, const std::string& file) const {
    if (progress) progress->ocr_planned(pages, file);
  }
  void ocr_page_done(double seconds) const {
    if (progress) progress->ocr_page_done(seconds);
  }
};

}  // namespace icd::readers
