/*
 * Appends one timestamped line per call to a log file, opening and closing it each time, so no
 * handle is kept between calls. The environment variable is checked first, which keeps a disabled
 * call cheap.
 */
#include "core/debug_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/program_dirs.h"
#include "core/system.h"

namespace icd::core {

void debug(const std::string& message) {
  if (sys::env("ICD_DEBUG") != "1") return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  // Only the part below a second is kept: 5250000 microseconds leaves 250000, printed as
  // ".250000".
  const long micros = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000);
  const std::tm tm = sys::local(secs);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%06ld", tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
  const auto dirs = candidate_dirs();
  // Without a candidate folder the message is dropped silently, as it is when the file cannot be
  // opened.
  if (dirs.empty()) return;
  const std::string path = sys::text(sys::path(dirs.front()) / "icd_tool_debug.log");
  if (std::FILE* f = sys::open(path, "ab")) {
    const std::string line = sys::platform_lines(std::string(stamp) + "  " + message + "\n");
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace icd::core
