// Times load_snomed_reference on a folder (best of N) and checks it loaded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "reference/dc_reference.h"
#include "reference/gem_reference.h"
#include "reference/snomed_reference.h"

// RUNS and the folder come by position, so choosing the other loaders with "dc-gem" needs RUNS
// given before it.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: snomed_load FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  if (argc > 3 && std::string(argv[3]) == "dc-gem") {
    for (const char* what : {"load_dc_reference", "load_gem_reference"}) {
      // The starting value is above any real load time in seconds, so the first run always
      // replaces it.
      double best = 1e9;
      for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        // what[5] is the first letter after "load_": 'd' picks the dc loader, 'g' the gem one. The
        // loaded result is a temporary that dies at the end of this statement, so freeing it is
        // part of the time measured.
        const std::string refusal = what[5] == 'd' ? icd::reference::load_dc_reference(argv[1]).refusal
                                                   : icd::reference::load_gem_reference(argv[1]).refusal;
        const bool ok = refusal.empty();
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (!ok) {
          std::fprintf(stderr, "%s: refused: %s\n", what, refusal.c_str());
          return 1;
        }
        if (s < best) best = s;
      }
      std::printf("%s: %.1f ms (best of %d)\n", what, best * 1000, runs);
    }
    return 0;
  }
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    // Unlike the results above, ref lives until the end of the loop body, after the clock is read,
    // so freeing it is not timed.
    const auto ref = icd::reference::load_snomed_reference(argv[1]);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ref.handle) {
      std::fprintf(stderr, "the reference was refused: %s\n", ref.refusal.c_str());
      return 1;
    }
    if (s < best) best = s;
  }
  std::printf("load_snomed_reference: %.3f s (best of %d)\n", best, runs);
  return 0;
}
