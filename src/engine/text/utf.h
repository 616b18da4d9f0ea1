// UTF-8 <-> UTF-32 conversion. Scanners work on std::u32string so that every
// position, length and window is a count of code points.
#pragma once

#include <string>
#include <string_view>

namespace icd::text {

// Lenient decoding for record and settings files: a leading byte-order mark is
// dropped and every byte that is not part of a well-formed UTF-8 sequence
// becomes U+FFFD. Never fails.
std::u32string decode_lenient(std::string_view bytes);

// decode_lenient into a buffer that the caller reuses from file to file: the
// buffer only grows, so a run over many files does not fault in fresh memory
// for each one. The result views the buffer.
std::u32string_view decode_lenient_into(std::string_view bytes, std::u32string& buffer);

// Same as decode_lenient, but keeps a leading byte-order mark (as U+FEFF).
std::u32string decode_lenient_keep_bom(std::string_view bytes);

// Lenient decoding of a text that arrives in pieces (a file read a chunk at
// a time): the same code points as decode_lenient of the whole, a leading
// byte-order mark dropped.
class StreamDecoder {
 public:
  // Appends what `piece` completes to `out`; `last` marks the final piece.
  void feed(std::string_view piece, std::u32string& out, bool last);

 private:
  std::string carry_;  // the start of a sequence that the next piece ends
  bool first_ = true;
};

// Appends the lenient decoding of `bytes` to `out`, a byte-order mark kept.
void decode_append(std::string_view bytes, std::u32string& out);

// Strict check: returns an empty string when `bytes` is valid UTF-8, otherwise
// a description of the first fault in the manner of a decoder's message.
std::string utf8_error(std::string_view bytes);

std::string encode(std::u32string_view text);

// A name for showing on one line of a UTF-8 text: bytes that are not UTF-8
// become \xNN, and control characters and line separators become \n, \t,
// \r, \xNN or \uNNNN, as do the marks and overrides of text direction.
// Valid text without them is returned as it is.
std::string printable(std::string_view bytes);
void append_utf8(std::string& out, char32_t cp);

// Number of code points in a valid UTF-8 string.
std::size_t length(std::string_view utf8);

}  // namespace icd::text
