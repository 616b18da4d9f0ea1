// The evidence's sink: of the blocks a reader hands over, keeps those around
// one finding's block, or the coded element it came from.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "readers/block_sink.h"

namespace icd::evidence {

class BlockKeeper : public readers::BlockSink {
 public:
  // Keeps block `at` and `context` blocks on each side of it.
  BlockKeeper(core::Location at, int context) : at_(at), context_(context) {}

  core::FileEntry& file() override { return scratch_; }
  core::PageStamp lines(scan::Lines lines, core::LocKind kind, bool scan_blank) override;
  core::PageStamp lines_in_part(scan::Lines all, scan::Lines, core::LocKind kind) override {
    return lines(std::move(all), kind, true);
  }
  void finding(core::Row) override {}
  core::PageStamp page(std::u32string_view, core::Location, bool, std::size_t,
                       std::span<const scan::InkWord>) override {
    return {};
  }
  core::PageStamp page_apart(std::u32string_view, core::Location, std::vector<core::Row>&) override { return {}; }
  void coded(readers::CodedEntry entry) override;
  bool wants_element_paths() const override { return true; }

  // The blocks kept (UTF-8), numbered from `first`; `count` blocks in all.
  int first = 1;
  int count = 0;
  std::vector<std::string> kept;
  std::optional<readers::CodedEntry> entry;

 private:
  core::Location at_;
  int context_;
  core::FileEntry scratch_;
};

}  // namespace icd::evidence
