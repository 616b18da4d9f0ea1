#include "readers/decoded_text.h"

#include "text/encoding.h"

namespace icd::readers {

std::size_t decode_source(const Source& source, std::u32string& out) {
  if (const auto size = source.size()) out.reserve(out.size() + *size);  // never more code points than bytes
  text::Decoder decoder;
  source.read_pieces([&](std::string_view piece, bool last) { decoder.feed(piece, out, last); });
  return decoder.replaced();
}

}  // namespace icd::readers
