// Times load_snomed_reference on a folder (best of N) and checks it loaded.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "reference/snomed_reference.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: snomed_load FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 1;
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto ref = icd::reference::load_snomed_reference(argv[1]);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!ref) {
      std::fprintf(stderr, "the reference was refused\n");
      return 1;
    }
    if (s < best) best = s;
  }
  std::printf("load_snomed_reference: %.3f s (best of %d)\n", best, runs);
  return 0;
}
