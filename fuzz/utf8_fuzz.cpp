// UTF-8 decoding, the strict check, printable names, line splitting and
// lower-casing over arbitrary bytes, with the properties they promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace icd::text;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u32string decoded = decode_lenient_keep_bom(bytes);
  const std::string encoded = encode(decoded);
  // Whatever came in, what goes out is UTF-8, and valid UTF-8 comes back whole.
  if (!utf8_error(encoded).empty()) std::abort();
  if (utf8_error(bytes).empty() && encoded != bytes) std::abort();
  if (!utf8_error(printable(bytes)).empty()) std::abort();
  std::size_t total = 0;
  for (std::u32string_view line : split_lines(decoded)) {
    for (char32_t c : line)
      if (is_line_break(c)) std::abort();
    total += line.size();
    lower(line);
    trim(line);
  }
  if (total > decoded.size()) std::abort();
  return 0;
}
