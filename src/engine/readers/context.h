// What a reader may see of the run: the OCR switch and the progress and stop
// hooks.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "run/records.h"
#include "scan/code_list.h"

namespace icd {

struct RunContext {
  bool ocr = true;
  std::function<void(const std::string&)> progress;
  std::function<bool()> should_stop;

  // Hands a progress line to the hook, or writes it to standard error.
  void emit(const std::string& line) const;
  bool stopped() const { return should_stop && should_stop(); }
};

using Reader = void (*)(const std::string& path, const CodeList& codes, std::vector<Row>& results,
                        Meta& meta, const RunContext& ctx);

}  // namespace icd
