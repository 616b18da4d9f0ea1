/*
 * Reads the settings file afresh for each lookup, so an edit counts from the next call on.
 * Failures on the way end as an empty string, which ocr_cache_limit turns into the default.
 */
#include "app/settings.h"

#include <filesystem>

#include "app/acceptance.h"
#include "core/file_io.h"
#include "core/system.h"
#include "readers/ocr_cache.h"
#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::app {

std::optional<std::string> settings_path() {
  const auto rec = acceptance_path();
  if (!rec) return std::nullopt;
  return core::sys::text(core::sys::path(*rec).parent_path() / SETTINGS_NAME);
}

std::string load_setting(const std::string& key) {
  try {
    const auto path = settings_path();
    if (!path) return {};
    const auto head = core::read_head(*path, 1 << 20);
    if (!head) return {};
    // The "=" is part of the prefix so that a key does not match a longer one that begins with it.
    const std::string prefix = key + "=";
    const std::u32string text = text::decode_lenient(*head);
    for (std::u32string_view line : text::split_lines(text)) {
      const std::string l = text::encode(line);
      if (l.rfind(prefix, 0) == 0) return text::trim_utf8(l.substr(prefix.size()));
    }
  } catch (...) {
  }
  return {};
}

std::uint64_t ocr_cache_limit() {
  const std::string v = load_setting(OCR_CACHE_MB_SETTING);
  std::uint64_t mb = 0;
  for (char c : v) {
    // The bound is tested before each multiplication, so `mb` ends at 10000009 at most and the
    // shift below cannot overflow. "512" gives 536870912 bytes.
    if (c < '0' || c > '9' || mb > 1000000) return readers::OCR_CACHE_DEFAULT_LIMIT;
    mb = mb * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Tells an unset value from "0", which is a limit of zero bytes.
  return v.empty() ? readers::OCR_CACHE_DEFAULT_LIMIT : mb << 20;
}

}  // namespace icd::app
