// Plain text: each line a block, numbered "line n".
#include "readers/decoded_text.h"
#include "readers/format.h"
#include "text/lines.h"
#include "text/per_thread.h"
#include "text/utf.h"

namespace icd::readers {

namespace {

void read_text_blocks(const Source& source, const ReadContext&, BlockSink& sink) {
  // A buffer kept from file to file on this thread: a folder of records is
  // read without faulting in fresh memory for every file. The file is decoded
  // as it is read, so its bytes are never held whole beside the text.
  struct Decoded {};
  std::u32string& decoded = text::per_thread<Decoded, std::u32string>();
  decoded.clear();
  const std::size_t replaced = decode_source(source, decoded);
  if (replaced) sink.note({core::NoteKind::kUndecodable, {}, replaced, {}});
  sink.lines({.lines = text::split_lines(decoded), .scan_blank = true});
  // An unusually large file's buffer is not kept for the next one.
  constexpr std::size_t KEEP_CODE_POINTS = 16 << 20;
  if (decoded.capacity() > KEEP_CODE_POINTS) std::u32string().swap(decoded);
}

constexpr std::string_view EXTENSIONS[] = {".txt"};
constexpr std::string_view MEDIA_TYPES[] = {"text/plain"};

}  // namespace

extern const Format TEXT_FORMAT{"text", EXTENSIONS, MEDIA_TYPES, nullptr, read_text_blocks, EvidenceForm::kBlocks};

}  // namespace icd::readers
