// The run's sink: each block a reader hands over is scanned for findings,
// which go to the file's entry in reading order.
#pragma once

#include "core/code_list.h"
#include "readers/block_sink.h"
#include "scan/file_scan.h"

namespace icd::readers {

class ScanSink : public BlockSink {
 public:
  // `icd9`: ICD-9-CM titles for coded entries without words (none: such an entry is dropped).
  // `stop`: polled while a long file's lines are scanned (FileScan).
  ScanSink(const core::CodeList& codes, core::FileEntry& out, bool wide_headings, const core::CodeList* icd9 = nullptr,
           std::function<bool()> stop = {})
      : codes_(codes),
        out_(out),
        wide_(wide_headings),
        icd9_(icd9),
        scan_(codes, out, wide_headings, std::move(stop)) {}

  core::FileEntry& file() override { return out_; }
  core::PageStamp lines(scan::Lines lines, core::LocKind kind, bool scan_blank) override;
  core::PageStamp lines_in_part(scan::Lines all, scan::Lines free_text, core::LocKind kind) override;
  void finding(core::Row row) override;
  core::PageStamp page(std::u32string_view text, core::Location where, bool ocr, std::size_t ocr_from,
                       std::span<const scan::InkWord> ink) override;
  core::PageStamp page_apart(std::u32string_view text, core::Location where, std::vector<core::Row>& rows) override;
  void coded(CodedEntry entry) override;
  void listed_section(std::span<const scan::ListedLine> lines, core::Location where, bool conclusion) override;

 private:
  const core::CodeList& codes_;
  core::FileEntry& out_;
  bool wide_;
  const core::CodeList* icd9_;
  scan::FileScan scan_;
  scan::SeenSet listed_;  // names of listed sections found so far, by place
};

}  // namespace icd::readers
