#include "readers/decoded_text.h"

#include "text/utf.h"

namespace icd::readers {

void decode_source(const Source& source, std::u32string& out) {
  if (const auto size = source.size()) out.reserve(out.size() + *size);  // never more code points than bytes
  text::StreamDecoder decoder;
  source.read_pieces([&](std::string_view piece, bool last) { decoder.feed(piece, out, last); });
}

}  // namespace icd::readers
