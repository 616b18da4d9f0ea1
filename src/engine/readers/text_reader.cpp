// Plain text: each line a block, numbered "line n".
#include <filesystem>

#include "core/file_io.h"
#include "readers/blocks.h"
#include "readers/reader.h"
#include "scan/file_scan.h"
#include "text/encoding.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::readers {

void read_text(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out) {
  // A buffer kept from file to file on this thread: a folder of records is
  // read without faulting in fresh memory for every file. The file is decoded
  // as it is read, so its bytes are never held whole beside the text.
  thread_local std::u32string decoded;
  decoded.clear();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec) decoded.reserve(static_cast<std::size_t>(size));  // never more code points than bytes
  text::Decoder decoder;
  core::read_file_pieces(path, [&](std::string_view piece, bool last) { decoder.feed(piece, decoded, last); });
  if (decoder.replaced()) out.notes.push_back({core::NoteKind::kUndecodable, {}, decoder.replaced(), {}});
  scan::FileScan scan(codes, out, ctx.wide_headings);
  out.default_stamp = scan.lines(text::split_lines(decoded), core::LocKind::kLine, true);
  // An unusually large file's buffer is not kept for the next one.
  constexpr std::size_t KEEP_CODE_POINTS = 16 << 20;
  if (decoded.capacity() > KEEP_CODE_POINTS) std::u32string().swap(decoded);
}

std::vector<std::string> text_file_lines(const std::string& path) {
  std::u32string decoded;
  text::Decoder decoder;
  core::read_file_pieces(path, [&](std::string_view piece, bool last) { decoder.feed(piece, decoded, last); });
  std::vector<std::string> lines;
  for (std::u32string_view line : text::split_lines(decoded)) lines.push_back(text::encode(line));
  return lines;
}

}  // namespace icd::readers
