// Escaping of record text and names for display, and the cut of long text.
#include "text/escape.h"

#include <cstdio>

#include "text/utf.h"

namespace icd::text {
namespace {

bool reorders(char32_t cp) { return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069); }

// Characters that show nothing yet change what text says or how it reads:
// direction marks, the soft hyphen, the invisible operators, interlinear
// annotation marks and the tag characters (which can spell a hidden
// instruction).
bool invisible(char32_t cp) {
  return cp == 0xAD || cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x2060 && cp <= 0x2064) ||
         (cp >= 0xFFF9 && cp <= 0xFFFB) || (cp >= 0xE0000 && cp <= 0xE007F);
}

bool plain_ascii(unsigned char b, bool keep_tab) { return (b >= 0x20 && b < 0x7F) || (keep_tab && b == '\t'); }

std::string escape(std::string_view bytes, bool keep_tab) {
  // Most lines need nothing: hand them back after one pass.
  std::size_t i = 0;
  while (i < bytes.size() && plain_ascii(static_cast<unsigned char>(bytes[i]), keep_tab)) ++i;
  if (i == bytes.size()) return std::string(bytes);
  std::string out(bytes.substr(0, i));
  out.reserve(bytes.size() + 16);
  char buf[16];
  while (i < bytes.size()) {
    char32_t cp;
    const int len = decode_one_utf8(bytes, i, cp);
    if (len < 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(bytes[i]));
      out += buf;
      ++i;
      continue;
    }
    if (cp == '\n')
      out += "\\n";
    else if (cp == '\r')
      out += "\\r";
    else if (cp == '\t' && !keep_tab)
      out += "\\t";
    else if ((cp < 0x20 && cp != '\t') || (cp >= 0x7F && cp < 0xA0)) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || reorders(cp) || invisible(cp)) {
      std::snprintf(buf, sizeof buf, cp > 0xFFFF ? "\\U%08x" : "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(bytes.substr(i, static_cast<std::size_t>(len)));
    }
    i += static_cast<std::size_t>(len);
  }
  return out;
}

}  // namespace

std::string escaped(std::string_view bytes) { return escape(bytes, true); }

std::string json_escaped(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  char buf[16];
  for (std::size_t i = 0; i < json.size();) {
    if (json[i] == 0x7F) {
      out += "\\u007f";
      ++i;
      continue;
    }
    if (static_cast<unsigned char>(json[i]) < 0x80) {
      out.push_back(json[i++]);
      continue;
    }
    char32_t cp;
    const int len = decode_one_utf8(json, i, cp);
    if (len < 0) {  // never from a JSON writer, which replaces bad bytes
      out.push_back(json[i++]);
      continue;
    }
    if ((cp >= 0x80 && cp < 0xA0) || cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || reorders(cp) || invisible(cp)) {
      if (cp > 0xFFFF) {
        const char32_t v = cp - 0x10000;
        std::snprintf(buf, sizeof buf, "\\u%04x\\u%04x", static_cast<unsigned>(0xD800 + (v >> 10)),
                      static_cast<unsigned>(0xDC00 + (v & 0x3FF)));
      } else {
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      }
      out += buf;
    } else {
      out.append(json.substr(i, static_cast<std::size_t>(len)));
    }
    i += static_cast<std::size_t>(len);
  }
  return out;
}

std::string printable(std::string_view bytes) { return escape(bytes, false); }

std::string cut(std::string_view utf8, std::size_t limit) {
  if (utf8.size() <= limit) return std::string(utf8);  // never more code points than bytes
  std::size_t points = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
    if (points++ == limit) return std::string(utf8.substr(0, i)) + "\u2026";
  }
  return std::string(utf8);
}

}  // namespace icd::text
