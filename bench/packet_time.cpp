// Times the evidence packet of a run: the run reads the target (OCR on), then
// the packet is written, timed alone, with the peak memory of its writing
// (the process's peak is reset between the two).
//   packet_time TARGET OUT.pdf [FINDINGS]   (needs icd10_data.tsv beside it or
//   installed; FINDINGS: that many of the run's findings, spread evenly)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "export/evidence_packet.h"
#include "readers/ocr_cache.h"
#include "run/extraction.h"

namespace {

long peak_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: packet_time TARGET OUT.pdf [FINDINGS]\n");
    return 2;
  }
  icd::run::RunOptions options;
  options.write_report = false;
  // As the command line and the window run: what OCR read is kept in the
  // per-user cache, where the packet takes a scanned page's words from.
  options.ocr_cache_dir = icd::readers::default_ocr_cache_dir().value_or("");
  const auto t0 = std::chrono::steady_clock::now();
  const auto result = icd::run::run_extraction(argv[1], "", options);
  const auto t1 = std::chrono::steady_clock::now();
  const long run_peak = peak_kib();
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak to the present size
  const long before = peak_kib();
  auto findings = icd::report::findings_table(*result.record);
  // A count after the paths: that many findings, spread evenly over the
  // table, as a user selects some of a run's findings for a packet.
  if (argc > 3) {
    const std::size_t want = std::strtoul(argv[3], nullptr, 10);
    if (want > 0 && want < findings.size()) {
      std::vector<icd::report::Finding> some;
      for (std::size_t k = 0; k < want; ++k) some.push_back(findings[k * findings.size() / want]);
      findings = std::move(some);
    }
  }
  const auto layout = icd::exporter::write_evidence_packet(*result.record, findings, argv[2]);
  const auto t2 = std::chrono::steady_clock::now();
  std::printf("findings %zu, packet pages %zu, not drawn %zu\n", findings.size(), layout.pages.size(),
              layout.not_drawn);
  std::printf("run %.1f s (peak %ld MiB); packet %.1f s, peak %ld MiB (%ld MiB above the run's record)\n",
              std::chrono::duration<double>(t1 - t0).count(), run_peak / 1024,
              std::chrono::duration<double>(t2 - t1).count(), peak_kib() / 1024, (peak_kib() - before) / 1024);
  return 0;
}
