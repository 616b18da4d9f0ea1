// The text scans over arbitrary text: as numbered lines, and as one page
// whose second half came from OCR; the wider reading of diagnosis sections
// when the input's first byte is odd.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/code_list.h"
#include "scan/file_scan.h"
#include "scan/name_merge.h"
#include "text/lines.h"
#include "text/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const icd::core::CodeList codes = {{"E119", "Type 2 diabetes mellitus without complications"},
                                            {"I10", "Essential (primary) hypertension"},
                                            {"S8331XS", "Tear of articular cartilage of right knee, sequela"},
                                            {"L40", "Psoriasis"}};
  const bool wide = size > 0 && (data[0] & 1);
  const std::u32string text = icd::text::decode_lenient(std::string_view(reinterpret_cast<const char*>(data), size));
  icd::core::FileEntry lines;
  icd::scan::FileScan(codes, lines, wide).lines(icd::text::split_lines(text), icd::core::LocKind::kLine, true);
  icd::scan::merge_duplicate_names(lines.rows, icd::core::Grain::kFile);
  icd::core::FileEntry page;
  icd::scan::FileScan(codes, page, wide).page(text, {icd::core::LocKind::kPage, 1}, true, text.size() / 2);
  icd::scan::merge_duplicate_names(page.rows, icd::core::Grain::kPage);
  return 0;
}
