#include "readers/line_reader.h"
#include "readers/text_reader.h"
#include "run/file_io.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::readers {

void read_text(const std::string& path, const CodeList& codes, std::vector<Row>& results,
               Meta& meta, const RunContext&) {
  // Buffers kept from file to file on this thread: a folder of records is
  // read without faulting in fresh memory for every file.
  thread_local std::string bytes;
  thread_local std::u32string decoded;
  const std::u32string_view text = text::decode_lenient_into(read_file_into(path, bytes), decoded);
  scan_lines(text::split_lines(text), "line ", true, codes, results, meta);
}

}  // namespace icd::readers
