// The run's sink: each block a reader hands over is scanned for findings,
// which go to the file's entry in reading order; what the reader learned of
// the file goes there too. Only this side makes findings.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/code_list.h"
#include "readers/block_sink.h"
#include "scan/file_scan.h"
#include "scan/seen.h"

namespace icd::run {

class ScanSink : public readers::BlockSink {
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

  void note(core::FileNote note, bool first) override;
  void set_grain(core::Grain grain) override { out_.grain = grain; }
  void ocr_tally(const core::OcrTally& tally) override { out_.ocr = tally; }
  void stopped() override { out_.stopped = true; }
  void governing_date(const std::string& date) override { governing_ = date; }

  void lines(scan::LineBlock block) override;
  void page(const scan::PageBlock& page) override;
  std::unique_ptr<readers::ScannedPage> scan_apart(std::u32string_view text, core::Location where) override;
  void add_page(std::unique_ptr<readers::ScannedPage> page) override;
  void entry(readers::ListedEntry entry) override;
  void coded(readers::CodedEntry entry) override;
  void listed_section(const readers::ListedSection& section) override;

 private:
  // Rows from `first` on without a date of their own take the governing date.
  void govern(std::size_t first);

  const core::CodeList& codes_;
  core::FileEntry& out_;
  bool wide_;
  const core::CodeList* icd9_;
  scan::FileScan scan_;
  scan::SeenSet listed_;  // names of listed sections found so far, by place
  std::string governing_;
};

}  // namespace icd::run
