/*
 * Tells the tool's own outputs by how their text begins. is_own_report filters by extension, reads
 * a bounded head and passes it to own_output_signature, which looks for a banner line first and a
 * JSON format field second.
 */
#include "run/own_output.h"

#include "core/constants.h"
#include "core/file_io.h"
#include "readers/format.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::run {

std::optional<std::string> own_output_signature(std::string_view head_bytes) {
  std::u32string text = text::decode_lenient(head_bytes);
  std::size_t b = 0;
  while (b < text.size() && text[b] == 0xFEFF) ++b;
  std::u32string_view t = std::u32string_view(text).substr(b);

  // Blank lines before the banner are skipped, and trimming below also drops the "\r" of a "\r\n"
  // ending.
  std::u32string_view first = t;
  while (!first.empty() && (first.front() == '\r' || first.front() == '\n')) first.remove_prefix(1);
  first = first.substr(0, first.find(U'\n'));
  const std::string line = text::encode(text::trim(first));
  if (line == core::REPORT_BANNER) return "report";
  if (line == core::HANDOFF_BANNER) return "handoff";

  const std::u32string_view rest = text::trim_left(t);
  if (!rest.empty() && rest.front() == '{') {
    static const text::Regex re(R"("format"\s*:\s*"kestrovan\.extractor-handoff")");
    if (re.contains(rest.substr(0, 2048))) return "export";
  }
  return std::nullopt;
}

bool is_own_report(const std::string& path) {
  const std::string ext = readers::lower_extension(path);
  // Other extensions are turned away before the file is opened.
  if (ext != ".txt" && ext != ".htm" && ext != ".html" && ext != ".json") return false;
  const auto head = core::read_head(path, OWN_OUTPUT_HEAD);
  // A head that cannot be read counts as not ours, so the file stays among the records.
  return head && own_output_signature(*head).has_value();
}

}  // namespace icd::run
