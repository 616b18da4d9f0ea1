// Text in each Unicode encoding form, for tests of the readers' decoding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/encoding.h"
#include "text/utf.h"

namespace icd::testing {

// `text` in `e`, with or without its byte-order mark.
inline std::string encoded(std::u32string_view text, text::Encoding e, bool mark) {
  std::string out;
  auto unit = [&](std::uint32_t u, int width, bool little) {
    for (int k = 0; k < width; ++k) {
      const int shift = little ? 8 * k : 8 * (width - 1 - k);
      out.push_back(static_cast<char>((u >> shift) & 0xFF));
    }
  };
  auto put = [&](char32_t cp) {
    switch (e) {
      case text::Encoding::kUtf8: text::append_utf8(out, cp); break;
      case text::Encoding::kUtf16Le:
      case text::Encoding::kUtf16Be:
        if (cp >= 0x10000) {
          unit(0xD800 + ((cp - 0x10000) >> 10), 2, e == text::Encoding::kUtf16Le);
          unit(0xDC00 + ((cp - 0x10000) & 0x3FF), 2, e == text::Encoding::kUtf16Le);
        } else {
          unit(cp, 2, e == text::Encoding::kUtf16Le);
        }
        break;
      default: unit(cp, 4, e == text::Encoding::kUtf32Le);
    }
  };
  if (mark) put(0xFEFF);
  for (char32_t cp : text) put(cp);
  return out;
}

}  // namespace icd::testing
