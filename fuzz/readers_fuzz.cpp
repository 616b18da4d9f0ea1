// One reader (chosen by FUZZ_EXTENSION) over arbitrary file contents, the
// way a run reads a file: the reader, then the merge of names. OCR is off.
#include <cstddef>
#include <cstdint>

#include "core/code_list.h"
#include "core/observer.h"
#include "run/extraction.h"
#include "scratch_file.h"

namespace {

class Quiet : public icd::core::RunObserver {
 public:
  void progress(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const icd::core::CodeList codes = {{"E119", "Type 2 diabetes mellitus without complications"},
                                            {"I10", "Essential (primary) hypertension"},
                                            {"J4520", "Mild intermittent asthma, uncomplicated"},
                                            {"L40", "Psoriasis"}};
  static Quiet quiet;
  const std::string path = icd::fuzz::write_scratch(std::string("input") + FUZZ_EXTENSION, data, size);
  icd::readers::ReadContext ctx;
  ctx.ocr = false;
  ctx.observer = &quiet;
  icd::run::process_file(path, codes, ctx);
  return 0;
}
