// Times the evidence of findings spread over a file's pages (or lines): the
// run reads the file once, then each chosen finding's evidence is made again
// from the file, as the window does when a row is selected.
//   evidence_time FILE [FINDINGS]   (needs icd10_data.tsv beside it or installed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "evidence/evidence.h"
#include "run/extraction.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: evidence_time FILE [FINDINGS]\n");
    return 2;
  }
  const int wanted = argc > 2 ? std::atoi(argv[2]) : 20;
  icd::run::RunOptions options;
  options.write_report = false;
  options.no_ocr = true;
  const auto result = icd::run::run_extraction(argv[1], "", options);
  std::vector<const icd::core::Row*> rows;
  for (const auto& f : result.record->files)
    for (const auto& r : f.rows) rows.push_back(&r);
  if (rows.empty()) {
    std::fprintf(stderr, "no findings in %s\n", argv[1]);
    return 1;
  }
  std::vector<double> times;
  int boxed = 0;
  const std::size_t step = std::max<std::size_t>(1, rows.size() / static_cast<std::size_t>(wanted));
  for (std::size_t i = 0; i < rows.size() && times.size() < static_cast<std::size_t>(wanted); i += step) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto e = icd::evidence::find_evidence(result.record->files[0].path, *rows[i]);
    times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    boxed += !e.page.boxes.empty() || !e.text.marks.empty();
  }
  std::sort(times.begin(), times.end());
  std::printf("evidence of %zu findings: median %.3f s, slowest %.3f s; match shown for %d\n", times.size(),
              times[times.size() / 2], times.back(), boxed);
  return 0;
}
