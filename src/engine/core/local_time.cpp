/*
 * Formats the current local time; a result that does not fit the 64-byte buffer comes back as an
 * empty string.
 */
#include "core/local_time.h"

#include <ctime>

#include "core/system.h"

namespace icd::core {

std::string local_time(const char* format) {
  const std::time_t t = std::time(nullptr);
  const std::tm tm = sys::local(t);
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace icd::core
