/*
 * Supplies the fallback observer, one shared instance writing to standard error, and the wording
 * of durations.
 */
#include "core/observer.h"

#include <cmath>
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

std::string duration_text(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  if (s < 60) return std::to_string(std::max(1L, s)) + " s";
  // Rounds to the nearest minute: 89 s gives 1 and 90 s gives 2, while 3900 s gives 65, shown as
  // "1 h 5 min".
  const long min = (s + 30) / 60;
  if (min < 60) return std::to_string(min) + " min";
  return std::to_string(min / 60) + " h " + std::to_string(min % 60) + " min";
}

}  // namespace icd::core
