/*
 * Renders a finished run as one string: header, file blocks, summary, cross-reference sections and
 * the codes block. The file blocks are the part shared between threads; each is stored under its
 * file's index and they are joined in that order afterwards, so the text does not depend on the
 * number of workers. The run is only read here, and it must not be changed elsewhere while
 * rendering goes on.
 */
#include "report/report.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_reference.h"
#include "report/dc_section.h"
#include "report/layout.h"
#include "report/snomed_section.h"
#include "text/utf.h"

namespace icd::report {
namespace {

std::string missing_reason(std::string_view file, std::string_view manifest) {
  return " (" + std::string(file) + " is missing, damaged, or not vouched for by " + std::string(manifest) + ")";
}

// Takes its list by value, so the run's own tallies keep their order.
std::vector<std::string> sorted(std::vector<std::string> codes) {
  std::sort(codes.begin(), codes.end());
  return codes;
}

// Each file's block under an empty line and its path, rendered on `workers`
// threads: for a large folder this is most of what a run does after reading.
std::vector<std::string> file_blocks(const core::RunRecord& run, unsigned workers) {
  // Sized before any thread starts: each thread then writes to separate elements, and no lock is
  // needed.
  std::vector<std::string> blocks(run.files.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // The atomic counter hands out each index once, so a thread held up by a long file does not
    // hold back the others.
    for (std::size_t i = next++; i < blocks.size(); i = next++) {
      ReportText t;
      t.add("");
      t.add(text::printable(run.files[i].path));
      append_file_block(t, run.files[i], run.refs.snomed.get());
      blocks[i] = std::move(t.text);
    }
  };
  std::vector<std::thread> helpers;
  // The calling thread works too, hence the minus one. With 8 workers and 20 files, min(8, 20 / 8
  // + 1) - 1 starts 2 helpers. Zero workers would wrap around to a huge count, which append_files
  // prevents by passing at least 1.
  const std::size_t extra = std::min<std::size_t>(workers, blocks.size() / 8 + 1) - 1;
  for (std::size_t h = 0; h < extra; ++h) helpers.emplace_back(work);
  work();
  // The helpers use this function's locals by reference, so they must end before it returns.
  for (auto& t : helpers) t.join();
  return blocks;
}

// The files in gathered order, each under an empty line and its path, with
// the entries that were not read in their places.
void append_files(ReportText& out, const core::RunRecord& run, unsigned workers) {
  std::vector<std::string> blocks = file_blocks(run, std::max(workers, 1u));
  std::size_t size = out.text.size();
  for (const auto& b : blocks) size += b.size();
  out.text.reserve(size + 4096);
  // This position only moves forward, so the unread entries must be ordered by before_file.
  auto unread = run.unread.begin();
  auto append_unread_before = [&](std::size_t file) {
    for (; unread != run.unread.end() && unread->before_file <= file; ++unread) {
      out.add("");
      out.add(text::printable(unread->path));
      out.add("   not read: " + unread->reason);
    }
  };
  for (std::size_t i = 0; i < run.files.size(); ++i) {
    append_unread_before(i);
    // The block was escaped and given its line breaks when it was built, so it is joined as it is;
    // add would escape it again.
    out.text += blocks[i];
    // Swapping with an empty string frees the block's memory now, which clear() need not do.
    std::string().swap(blocks[i]);
  }
  // Picks up the entries that belong after the last file.
  append_unread_before(run.files.size());
}

void append_summary(ReportText& out, const core::RunRecord& run) {
  out.add("");
  out.add(std::string(78, '='));
  out.add(summary_line(run.tallies.rows, run.gathered));
  if (run.stopped) out.add(std::string(STOPPED_LINE));
  if (!run.not_reached.empty()) {
    out.add(std::to_string(run.not_reached.size()) + " file(s) not read at all because the run was stopped:");
    for (const auto& p : run.not_reached) out.add("   - " + text::printable(p));
  }
  std::vector<std::string> need_ocr;
  for (const auto& f : run.files)
    if (!f.error && (f.ocr.skipped || f.ocr.failed)) need_ocr.push_back(f.path);
  if (!need_ocr.empty()) {
    out.add(std::to_string(need_ocr.size()) + " file(s) have scanned/image pages that need OCR:");
    for (const auto& p : need_ocr) out.add("   - " + text::printable(p));
  }
}

}  // namespace

std::string render_report(const core::RunRecord& run, unsigned workers) {
  ReportText out;
  out.add(report_header(run.target, run.started, run.wide_headings, run.all_coded));
  // A stopped run says so before anything else, not only in its summary.
  if (run.stopped) out.add(std::string(STOPPED_LINE));
  append_files(out, run, workers);
  append_summary(out, run);

  DcSectionInput dc;
  dc.codes_found = sorted(run.tallies.consolidated);
  dc.dc = run.refs.dc.get();
  dc.dc_reason = missing_reason(reference::DC_REF_NAME, reference::DC_MANIFEST_NAME);
  dc.icd9_found = sorted(run.tallies.icd9);
  dc.gem = run.refs.gem.get();
  dc.gem_reason = missing_reason(reference::GEM_REF_NAME, reference::GEM_MANIFEST_NAME);
  dc.snomed_found = sorted(run.tallies.snomed);
  dc.snomed = run.refs.snomed.get();
  dc.snomed_reason = missing_reason(reference::SNOMED_REF_NAME, reference::SNOMED_MANIFEST_NAME);
  dc.snomed_not_added = !dc.snomed && run.refs.snomed_not_added;
  out.add(dc_section(dc));
  if (!dc.snomed_found.empty())
    out.add(snomed_terminology_section(dc.snomed_found, dc.snomed, dc.snomed_reason, dc.snomed_not_added));
  out.add(codes_block(dc.codes_found));

  std::string text = std::move(out.text);
  // The text cannot be empty here, and its last character is the line break that add put there.
  text.pop_back();  // no final line break
  return text;
}

}  // namespace icd::report
