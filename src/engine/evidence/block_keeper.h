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

  void lines(scan::LineBlock block) override;
  void page(const scan::PageBlock&) override {}
  std::unique_ptr<readers::ScannedPage> scan_apart(std::u32string_view, core::Location) override { return nullptr; }
  void add_page(std::unique_ptr<readers::ScannedPage>) override {}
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
};

}  // namespace icd::evidence
