// Telling how a record's text is encoded (UTF-8, UTF-16 or UTF-32, by its
// byte-order mark or the pattern of its zero bytes) and decoding it as it
// arrives. Text, HTML and XML readers share it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace icd::text {

enum class Encoding : unsigned char { kUtf8, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be };

struct Sniffed {
  Encoding encoding = Encoding::kUtf8;
  std::size_t mark = 0;  // bytes of the byte-order mark, 0 when there is none
};

// How many bytes of the head `sniff` wants to see; fewer do when the file is shorter.
inline constexpr std::size_t SNIFF_BYTES = 4096;

// The encoding of a text whose first bytes are `head`. Without a mark, text
// whose every second (or third and fourth) byte is zero is UTF-16 (or UTF-32);
// anything else is taken as UTF-8.
Sniffed sniff(std::string_view head);

// Decodes a text that arrives in pieces, in the encoding its first piece
// tells: the mark dropped, every byte that is not part of a well-formed
// sequence read as U+FFFD and counted.
class Decoder {
 public:
  // Appends what `piece` completes to `out`; `last` marks the final piece.
  void feed(std::string_view piece, std::u32string& out, bool last);

  // The same, appended to `out` as UTF-8.
  void feed_utf8(std::string_view piece, std::string& out, bool last);

  // As the first piece told (UTF-8 before any piece).
  Encoding encoding() const { return sniffed_.encoding; }
  // Places where bytes could not be decoded (each read as U+FFFD).
  std::size_t replaced() const { return replaced_; }

 private:
  void decode_units(std::string_view bytes, std::u32string& out, bool last);

  std::string carry_;  // bytes the next piece completes
  bool started_ = false;
  Sniffed sniffed_;
  char16_t high_ = 0;  // a UTF-16 high surrogate waiting for its pair
  std::size_t replaced_ = 0;
};

// The whole of `bytes` as UTF-8 without a mark, in whatever encoding `sniff`
// tells; `replaced` (when given) counts the places that could not be decoded.
std::string to_utf8(std::string_view bytes, std::size_t* replaced = nullptr);

}  // namespace icd::text
