// Plain text: each line a block, numbered "line n".
#include "core/file_io.h"
#include "readers/reader.h"
#include "scan/file_scan.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::readers {

void read_text(const std::string& path, const core::CodeList& codes, const ReadContext&, core::FileEntry& out) {
  // Buffers kept from file to file on this thread: a folder of records is
  // read without faulting in fresh memory for every file.
  thread_local std::string bytes;
  thread_local std::u32string decoded;
  const std::u32string_view text = text::decode_lenient_into(core::read_file_into(path, bytes), decoded);
  scan::FileScan scan(codes, out);
  out.default_stamp = scan.lines(text::split_lines(text), core::LocKind::kLine, true);
  // An unusually large file's buffers are not kept for the next one.
  constexpr std::size_t KEEP_BYTES = 64 << 20;
  if (bytes.capacity() > KEEP_BYTES) {
    std::string().swap(bytes);
    std::u32string().swap(decoded);
  }
}

}  // namespace icd::readers
