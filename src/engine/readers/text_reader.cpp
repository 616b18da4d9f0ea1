#include "readers/line_reader.h"
#include "readers/text_reader.h"
#include "run/file_io.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::readers {

void read_text(const std::string& path, const CodeList& codes, std::vector<Row>& results,
               Meta& meta, const RunContext&) {
  const std::u32string text = text::decode_lenient(read_file(path));
  scan_lines(text::split_lines(text), "line ", true, codes, results, meta);
}

}  // namespace icd::readers
