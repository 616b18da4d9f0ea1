/*
 * Routes each progress line to exactly one outlet.
 */
#include "readers/context.h"

#include <cstdio>

namespace icd {

void RunContext::emit(const std::string& line) const {
  if (progress) {
    progress(line);
    return;
  }
  // Written by length, so embedded NUL bytes don't cut it.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

}  // namespace icd
