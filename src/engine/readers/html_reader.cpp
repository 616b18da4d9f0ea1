// HTML: the document's text pieces, each on its own line, numbered "line n".
#include <gumbo.h>

#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "readers/reader.h"
#include "scan/file_scan.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

bool in_script_or_style(const GumboNode* node) {
  const GumboNode* parent = node->parent;
  return parent && parent->type == GUMBO_NODE_ELEMENT &&
         (parent->v.element.tag == GUMBO_TAG_SCRIPT || parent->v.element.tag == GUMBO_TAG_STYLE);
}

// The text pieces of the parsed document in document order, joined by line
// feeds and decoded as they are collected.
std::u32string text_pieces(const GumboOutput& out) {
  std::u32string joined;
  bool first = true;
  // Iterative walk: deeply nested markup must not exhaust the stack.
  std::vector<const GumboNode*> stack{out.document};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA:
        if (in_script_or_style(node)) break;
        if (!first) joined.push_back(U'\n');
        text::decode_append(node->v.text.text, joined);
        first = false;
        break;
      case GUMBO_NODE_DOCUMENT:
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboVector& kids =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = kids.length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
        break;
      }
      default:  // comments
        break;
    }
  }
  return joined;
}

// The document as valid UTF-8 without a byte-order mark, whatever it
// declares: bad bytes become U+FFFD the way every other reader replaces them.
std::string_view as_utf8(std::string_view bytes, std::string& repaired) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  if (text::utf8_error(bytes).empty()) return bytes;
  repaired = text::encode(text::decode_lenient_keep_bom(bytes));
  return repaired;
}

}  // namespace

void read_html(const std::string& path, const core::CodeList& codes, const ReadContext&, core::FileEntry& out) {
  thread_local std::string bytes;
  std::string repaired;
  const std::string_view html = as_utf8(core::read_file_into(path, bytes), repaired);
  GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  if (!parsed) throw core::ReadError("the HTML parser gave no document");
  const std::u32string text = text_pieces(*parsed);
  gumbo_destroy_output(&kGumboDefaultOptions, parsed);
  scan::FileScan scan(codes, out.rows);
  out.default_stamp = scan.lines(text::split_lines(text), core::LocKind::kLine, false);
}

}  // namespace icd::readers
