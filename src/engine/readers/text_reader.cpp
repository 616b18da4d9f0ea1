// Plain text: each line a block, numbered "line n".
#include "readers/decoded_text.h"
#include "readers/handlers.h"
#include "text/lines.h"
#include "text/per_thread.h"
#include "text/utf.h"

namespace icd::readers {

void read_text_blocks(const Source& source, const ReadContext&, BlockSink& sink) {
  // A buffer kept from file to file on this thread: a folder of records is
  // read without faulting in fresh memory for every file. The file is decoded
  // as it is read, so its bytes are never held whole beside the text.
  struct Decoded {};
  std::u32string& decoded = text::per_thread<Decoded, std::u32string>();
  decoded.clear();
  const std::size_t replaced = decode_source(source, decoded);
  if (replaced) sink.file().notes.push_back({core::NoteKind::kUndecodable, {}, replaced, {}});
  sink.file().default_stamp = sink.lines(text::split_lines(decoded), core::LocKind::kLine, true);
  // An unusually large file's buffer is not kept for the next one.
  constexpr std::size_t KEEP_CODE_POINTS = 16 << 20;
  if (decoded.capacity() > KEEP_CODE_POINTS) std::u32string().swap(decoded);
}

}  // namespace icd::readers
