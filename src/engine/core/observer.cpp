#include "core/observer.h"

#include <cstdio>

namespace icd::core {

void StderrObserver::progress(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

RunObserver& default_observer() {
  static StderrObserver observer;
  return observer;
}

}  // namespace icd::core
