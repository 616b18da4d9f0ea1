#include <gumbo.h>

#include <stdexcept>
#include <vector>

#include "readers/line_reader.h"
#include "readers/text_reader.h"
#include "run/file_io.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::readers {

std::string html_text(const std::string& utf8_html) {
  GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, utf8_html.data(),
                                              utf8_html.size());
  if (!out) throw std::runtime_error("the HTML parser gave no document");
  std::string joined;
  bool first = true;
  // Iterative walk in document order: deeply nested markup must not exhaust
  // the stack.
  std::vector<const GumboNode*> stack{out->document};
  while (!stack.empty()) {
    const GumboNode* node = stack.back();
    stack.pop_back();
    switch (node->type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        const GumboNode* parent = node->parent;
        if (parent && parent->type == GUMBO_NODE_ELEMENT &&
            (parent->v.element.tag == GUMBO_TAG_SCRIPT || parent->v.element.tag == GUMBO_TAG_STYLE))
          break;
        if (!first) joined.push_back('\n');
        joined.append(node->v.text.text);
        first = false;
        break;
      }
      case GUMBO_NODE_DOCUMENT:
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboVector& kids =
            node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children : node->v.element.children;
        for (unsigned i = kids.length; i > 0; --i)
          stack.push_back(static_cast<const GumboNode*>(kids.data[i - 1]));
        break;
      }
      default:  // comments
        break;
    }
  }
  gumbo_destroy_output(&kGumboDefaultOptions, out);
  return joined;
}

void read_html(const std::string& path, const CodeList& codes, std::vector<Row>& results,
               Meta& meta, const RunContext&) {
  // Decoded as UTF-8 whatever the document declares; bad bytes become U+FFFD.
  const std::string utf8 = text::encode(text::decode_lenient(read_file(path)));
  const std::u32string text = text::decode_lenient_keep_bom(html_text(utf8));
  scan_lines(text::split_lines(text), "line ", false, codes, results, meta);
}

}  // namespace icd::readers
