#include "core/debug_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "core/program_dirs.h"

namespace icd::core {

void debug(const std::string& message) {
  const char* flag = std::getenv("ICD_DEBUG");
  if (!flag || std::strcmp(flag, "1") != 0) return;
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const long micros = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%06ld", tm.tm_hour, tm.tm_min, tm.tm_sec, micros);
  const auto dirs = candidate_dirs();
  if (dirs.empty()) return;
  const std::string path = (std::filesystem::path(dirs.front()) / "icd_tool_debug.log").string();
  if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s  %s\n", stamp, message.c_str());
    std::fclose(f);
  }
}

}  // namespace icd::core
