// Reading one file through a reader the way a run does, for reader tests.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "core/code_list.h"
#include "core/records.h"
#include "readers/reader.h"
#include "report/labels.h"
#include "run/read_file.h"

namespace icd::testing {

// Collects progress lines and answers stop requests from a test. A stop is
// asked from other threads (a PDF page's watchdog) while lines still come:
// `count` is what a stop may look at, `lines` only once the reading is done.
class Observer : public core::RunObserver {
 public:
  void progress(const std::string& line) override {
    lines.push_back(line);
    ++count;
  }
  bool stop_requested() override { return stop && stop(); }
  std::vector<std::string> lines;
  std::atomic<std::size_t> count{0};
  std::function<bool()> stop;
};

// Reads the file as a run does, its format told by its content or name.
// Throws what the reader throws.
inline core::FileEntry read_with(const std::string& path, const core::CodeList& codes, bool ocr = true,
                                 Observer* observer = nullptr) {
  core::FileEntry out;
  out.path = path;
  readers::ReadContext ctx;
  ctx.ocr = ocr;
  ctx.observer = observer;
  run::read_file(path, codes, ctx, out);
  return out;
}

// "line 2 E11.9 01/02/2024": where, code and date of each row.
inline std::vector<std::string> where_code_date(const std::vector<core::Row>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(report::location_label(r.loc) + " " + report::code_cell(r) + " " + r.date);
  return out;
}

}  // namespace icd::testing
