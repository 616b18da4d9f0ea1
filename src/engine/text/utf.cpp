/*
 * Turns UTF-8 into code points and back, replacing malformed input instead of failing on it, and
 * escapes names for display. decode_one judges a single sequence; the decoders, utf8_error and
 * printable build on it, and decode_to adds a fast path for ASCII. StreamDecoder holds unfinished
 * bytes in carry_ and the pending byte-order-mark check in first_, so pieces must be fed in order,
 * with `last` set on the final one.
 */
#include "text/utf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace icd::text {
namespace {

// Decodes one sequence at s[i] following the well-formed byte table of the
// Unicode standard. On success returns its length and stores the code point.
// On failure returns the negated length of the maximal well-formed prefix (at
// least one byte), which is replaced by a single U+FFFD, as decoders do.
int decode_one(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  int need;
  // Four lead bytes narrow it: E0 and F0 to refuse overlong forms, ED to refuse surrogates (ED A0
  // 80 would be U+D800), and F4 to stay within U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Continuation bytes, C0 and C1 (which could only start overlong forms) and F5 upward cannot
    // begin a sequence.
    return -1;
  }
  for (int k = 1; k <= need; ++k) {
    if (i + k >= s.size()) return -k;
    const auto b = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    // k bytes were good so far: E2 82 41 fails at k = 2 and returns -2, so E2 82 becomes one
    // U+FFFD and 41 is decoded afresh.
    if (b < l || b > h) return -k;
    cp = (cp << 6) | (b & 0x3F);
  }
  return need + 1;
}

// Decodes into `out`, which must hold at least bytes.size() code points;
// returns the number written.
std::size_t decode_to(std::string_view bytes, bool drop_bom, char32_t* out_begin) {
  std::size_t i = 0;
  if (drop_bom && bytes.size() >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
      static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
    i = 3;
  const std::size_t n = bytes.size();
  char32_t* o = out_begin;
  while (i < n) {
    // Runs of ASCII, eight bytes at a time.
    while (i + 8 <= n) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      // A top bit set in one of the eight bytes means non-ASCII, whatever the machine's byte
      // order; the loop below then takes the bytes singly.
      if (word & 0x8080808080808080ull) break;
      for (int k = 0; k < 8; ++k) o[k] = static_cast<unsigned char>(bytes[i + k]);
      o += 8;
      i += 8;
    }
    if (i >= n) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      *o++ = b;
      ++i;
      continue;
    }
    char32_t cp;
    const int len = decode_one(bytes, i, cp);
    if (len < 0) {
      *o++ = 0xFFFD;
      i += static_cast<std::size_t>(-len);
    } else {
      *o++ = cp;
      i += static_cast<std::size_t>(len);
    }
  }
  return static_cast<std::size_t>(o - out_begin);
}

std::u32string decode_impl(std::string_view bytes, bool drop_bom) {
  // Never more code points than bytes: write in place, then shrink.
  std::u32string out(bytes.size(), U'\0');
  out.resize(decode_to(bytes, drop_bom, out.data()));
  return out;
}

}  // namespace

std::u32string decode_lenient(std::string_view bytes) { return decode_impl(bytes, true); }

std::u32string_view decode_lenient_into(std::string_view bytes, std::u32string& buffer) {
  // The buffer grows but is never shrunk, so it may be longer than the text: use the returned
  // view, which holds until the buffer next changes.
  if (buffer.size() < bytes.size()) buffer.resize(bytes.size());
  return std::u32string_view(buffer.data(), decode_to(bytes, true, buffer.data()));
}
std::u32string decode_lenient_keep_bom(std::string_view bytes) { return decode_impl(bytes, false); }

void StreamDecoder::feed(std::string_view piece, std::u32string& out, bool last) {
  // Declared out here because `piece` may point into it until the end of the call.
  std::string joined;
  if (!carry_.empty()) {
    joined = carry_ + std::string(piece);
    piece = joined;
    carry_.clear();
  }
  // A mark takes three bytes, so a shorter start waits in carry_ to be joined with the next piece;
  // `last` ends the wait, so a text of just "A" still comes out.
  if (first_ && (piece.size() >= 3 || last)) {
    if (piece.substr(0, 3) == "\xEF\xBB\xBF") piece.remove_prefix(3);
    first_ = false;
  } else if (first_) {
    carry_.assign(piece);  // too short yet to tell a byte-order mark
    return;
  }
  // A sequence cut by the end of the piece waits for the next one.
  std::size_t keep = piece.size();
  if (!last) {
    // Looks back at most three bytes for a lead byte whose sequence is still short: after E2 82, k
    // is 2 and need is 3, so both bytes wait. On the last piece nothing waits, and a cut sequence
    // becomes U+FFFD.
    for (std::size_t k = 1; k <= 3 && k <= piece.size(); ++k) {
      const auto b = static_cast<unsigned char>(piece[piece.size() - k]);
      if (b < 0x80) break;
      if (b >= 0xC0) {
        const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        if (need > k) keep = piece.size() - k;
        break;
      }
    }
  }
  decode_append(piece.substr(0, keep), out);
  // `keep` counts the bytes decoded now; those after it, at most three, are held for the next
  // call.
  carry_.assign(piece.substr(keep));
}

// Grows `out` by one code point per byte, the most that decoding can give, then cuts it to what
// was written. A mark is kept as U+FEFF here, since feed has already dropped a leading one.
void decode_append(std::string_view bytes, std::u32string& out) {
  const std::size_t at = out.size();
  out.resize(at + bytes.size());
  out.resize(at + decode_to(bytes, false, out.data() + at));
}

// Describes the first malformed sequence, with the offset of its first byte; well-formed text
// gives an empty string.
std::string utf8_error(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    while (i + 8 <= bytes.size()) {
      uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= bytes.size()) break;
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    const int len = decode_one(bytes, i, cp);
    if (len < 0) {
      const bool bad_start = b < 0xC2 || b > 0xF4;
      // The good prefix runs to the end of the input: E2 82 alone gives len -2 at i = 0, and 0 + 2
      // reaches the size of 2.
      const bool truncated = !bad_start && i + static_cast<std::size_t>(-len) >= bytes.size();
      char buf[160];
      std::snprintf(buf, sizeof buf, "%s byte 0x%02x at byte offset %zu",
                    bad_start   ? "invalid start"
                    : truncated ? "unexpected end of data after"
                                : "invalid continuation after",
                    b, i);
      return buf;
    }
    i += static_cast<std::size_t>(len);
  }
  return {};
}

namespace {

// Marks and overrides that reorder the text around them on screen, so that
// a name can show other than it is.
bool is_direction_control(char32_t cp) {
  return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
         (cp >= 0x2066 && cp <= 0x2069);
}

}  // namespace

std::string printable(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char buf[16];
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp;
    const int len = decode_one(bytes, i, cp);
    if (len < 0) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(bytes[i]));
      out += buf;
      // Steps one byte, not the whole bad prefix, so that each byte is shown: E2 82 41 becomes
      // \xe2\x82A.
      ++i;
      continue;
    }
    if (cp == '\n')
      out += "\\n";
    else if (cp == '\t')
      out += "\\t";
    else if (cp == '\r')
      out += "\\r";
    else if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(cp));
      out += buf;
    } else if (cp == 0x2028 || cp == 0x2029 || cp == 0xFEFF || is_direction_control(cp)) {
      // Four digits are enough, as the characters chosen by this branch all lie below U+10000.
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(cp));
      out += buf;
    } else {
      out.append(bytes.substr(i, static_cast<std::size_t>(len)));
    }
    i += static_cast<std::size_t>(len);
  }
  return out;
}

// Does not check `cp`, so callers must pass a valid code point. U+20AC takes the three-byte
// branch: its bits split into 0x2, 0x02 and 0x2C, giving E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp);
  return out;
}

// Counts the bytes that are not continuation bytes, so "é" (C3 A9) counts once. The count is exact
// for well-formed text; a stray continuation byte adds nothing.
std::size_t length(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace icd::text
