// Encoding detection and the decoder the text, HTML and XML readers share.
#include "text/encoding.h"

#include <algorithm>
#include <cstdint>

#include "text/utf.h"

namespace icd::text {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

bool starts(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// Share of the units of `head` (of `width` bytes) whose byte at `at` is zero.
double zero_share(std::string_view head, std::size_t width, std::size_t at) {
  const std::size_t units = head.size() / width;
  if (units == 0) return 0;
  std::size_t zeros = 0;
  for (std::size_t u = 0; u < units; ++u) zeros += head[u * width + at] == '\0';
  return static_cast<double>(zeros) / static_cast<double>(units);
}

// Where a UTF-8 text may be cut so that no sequence is split: the length of
// the complete part of `s`.
std::size_t utf8_complete(std::string_view s) {
  for (std::size_t k = 1; k <= 3 && k <= s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[s.size() - k]);
    if (b < 0x80) break;
    if (b >= 0xC0) {
      const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
      return need > k ? s.size() - k : s.size();
    }
  }
  return s.size();
}

std::size_t count_of(std::u32string_view s, char32_t c) {
  return static_cast<std::size_t>(std::count(s.begin(), s.end(), c));
}

std::size_t count_of(std::string_view s, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = s.find(needle); at != std::string_view::npos; at = s.find(needle, at + needle.size())) ++n;
  return n;
}

std::size_t unit_width(Encoding e) {
  switch (e) {
    case Encoding::kUtf8: return 1;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be: return 2;
    default: return 4;
  }
}

std::uint32_t unit_at(std::string_view s, std::size_t i, Encoding e) {
  auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(s[i + k])); };
  switch (e) {
    case Encoding::kUtf16Le: return b(0) | b(1) << 8;
    case Encoding::kUtf16Be: return b(0) << 8 | b(1);
    case Encoding::kUtf32Le: return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
    default: return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  }
}

}  // namespace

Sniffed sniff(std::string_view head) {
  if (starts(head, "\xEF\xBB\xBF")) return {Encoding::kUtf8, 3};
  // The UTF-32 marks first: UTF-32LE's begins with UTF-16LE's.
  if (starts(head, std::string_view("\xFF\xFE\0\0", 4))) return {Encoding::kUtf32Le, 4};
  if (starts(head, std::string_view("\0\0\xFE\xFF", 4))) return {Encoding::kUtf32Be, 4};
  if (starts(head, "\xFF\xFE")) return {Encoding::kUtf16Le, 2};
  if (starts(head, "\xFE\xFF")) return {Encoding::kUtf16Be, 2};
  head = head.substr(0, SNIFF_BYTES);
  // Text in Latin letters puts a zero in the high bytes of nearly every unit
  // and never in the low one; UTF-8 text holds no zero bytes at all.
  constexpr double MOSTLY = 0.6, RARELY = 0.1;
  if (head.size() >= 4) {
    if (zero_share(head, 4, 2) >= MOSTLY && zero_share(head, 4, 3) >= MOSTLY && zero_share(head, 4, 0) <= RARELY)
      return {Encoding::kUtf32Le, 0};
    if (zero_share(head, 4, 0) >= MOSTLY && zero_share(head, 4, 1) >= MOSTLY && zero_share(head, 4, 3) <= RARELY)
      return {Encoding::kUtf32Be, 0};
  }
  if (head.size() >= 2) {
    if (zero_share(head, 2, 1) >= MOSTLY && zero_share(head, 2, 0) <= RARELY) return {Encoding::kUtf16Le, 0};
    if (zero_share(head, 2, 0) >= MOSTLY && zero_share(head, 2, 1) <= RARELY) return {Encoding::kUtf16Be, 0};
  }
  return {};
}

void Decoder::feed(std::string_view piece, std::u32string& out, bool last) {
  std::string joined;
  if (!carry_.empty()) {
    joined = carry_ + std::string(piece);
    piece = joined;
    carry_.clear();
  }
  if (!started_) {
    // The first piece of a file read in pieces is far longer than a mark;
    // only a tiny file arrives shorter.
    if (piece.size() < 4 && !last) {
      carry_.assign(piece);
      return;
    }
    sniffed_ = sniff(piece);
    piece.remove_prefix(sniffed_.mark);
    started_ = true;
  }
  decode_units(piece, out, last);
}

void Decoder::decode_units(std::string_view bytes, std::u32string& out, bool last) {
  const Encoding e = sniffed_.encoding;
  if (e == Encoding::kUtf8) {
    const std::size_t keep = last ? bytes.size() : utf8_complete(bytes);
    const std::string_view whole = bytes.substr(0, keep);
    const std::size_t at = out.size();
    decode_append(whole, out);
    // Each U+FFFD the text did not hold itself stands for bad bytes.
    replaced_ += count_of(std::u32string_view(out).substr(at), REPLACEMENT) - count_of(whole, "\xEF\xBF\xBD");
    carry_.assign(bytes.substr(keep));
    return;
  }
  const std::size_t width = unit_width(e);
  const std::size_t whole = bytes.size() - bytes.size() % width;
  out.reserve(out.size() + whole / width);
  auto bad = [&] {
    out.push_back(REPLACEMENT);
    ++replaced_;
  };
  for (std::size_t i = 0; i < whole; i += width) {
    const std::uint32_t u = unit_at(bytes, i, e);
    if (width == 4) {
      if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF))
        bad();
      else
        out.push_back(static_cast<char32_t>(u));
      continue;
    }
    if (high_) {
      const char16_t high = high_;
      high_ = 0;
      if (u >= 0xDC00 && u <= 0xDFFF) {
        out.push_back(0x10000 + ((static_cast<char32_t>(high) - 0xD800) << 10) + (u - 0xDC00));
        continue;
      }
      bad();  // a high surrogate without its pair
    }
    if (u >= 0xD800 && u <= 0xDBFF)
      high_ = static_cast<char16_t>(u);
    else if (u >= 0xDC00 && u <= 0xDFFF)
      bad();
    else
      out.push_back(static_cast<char32_t>(u));
  }
  carry_.assign(bytes.substr(whole));
  if (last) {
    if (high_) bad();
    if (!carry_.empty()) bad();  // a unit cut short by the end of the file
    high_ = 0;
    carry_.clear();
  }
}

void Decoder::feed_utf8(std::string_view piece, std::string& out, bool last) {
  std::u32string decoded;
  feed(piece, decoded, last);
  for (char32_t cp : decoded) append_utf8(out, cp);
}

std::string to_utf8(std::string_view bytes, std::size_t* replaced) {
  const Sniffed s = sniff(bytes);
  if (s.encoding == Encoding::kUtf8 && utf8_error(bytes.substr(s.mark)).empty()) {
    if (replaced) *replaced = 0;
    return std::string(bytes.substr(s.mark));
  }
  Decoder decoder;
  std::u32string text;
  decoder.feed(bytes, text, true);
  if (replaced) *replaced = decoder.replaced();
  return encode(text);
}

}  // namespace icd::text
