/*
 * Unpacks the gzip-compressed tabular list and walks its XML with expat, collecting wording by
 * code. The three handlers share one State: start and end tags push and pop the open elements and
 * codes, and text gathers between tags. The work is done at each end tag, when an element's text
 * is complete and its parents are still on the stack. Errors in the gzip stream or the XML are
 * thrown as std::runtime_error.
 */
#include "convert/tabular_terms.h"

#include <expat.h>
#include <zlib.h>

#include <memory>
#include <stdexcept>

#include "core/code_text.h"

namespace icd::convert {
namespace {

// The last entry of codes belongs to the innermost open <diag>. It is empty until that element's
// <name> has closed.
struct State {
  TabularTerms out;
  std::vector<std::string> codes;  // the open <diag> elements' codes
  std::vector<std::string> path;   // open element names
  std::string text;
};

// The element directly holding the text, and its parents.
bool under(const State& s, const char* parent, const char* leaf) {
  const std::size_t n = s.path.size();
  return n >= 3 && s.path[n - 1] == leaf && s.path[n - 2] == parent && s.path[n - 3] == "diag";
}

// Diagnoses nest, so each <diag> pushes its own code slot, and closing it makes the parent's code
// current again.
void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char**) {
  auto& s = *static_cast<State*>(data);
  s.path.emplace_back(name);
  s.text.clear();
  if (s.path.back() == "diag") s.codes.emplace_back();
}

// Expat may deliver one run of text in several calls, so the pieces are appended.
void XMLCALL on_text(void* data, const XML_Char* text, int len) { static_cast<State*>(data)->text.append(text, len); }

std::string trimmed(const std::string& t) {
  const auto b = t.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  return t.substr(b, t.find_last_not_of(" \t\r\n") - b + 1);
}

void XMLCALL on_end(void* data, const XML_Char*) {
  auto& s = *static_cast<State*>(data);
  const std::size_t n = s.path.size();
  const std::string t = trimmed(s.text);
  // <name> has to come before <desc>, because a title met while the code is still empty is
  // dropped. The title is inserted at the front, ahead of any notes already stored.
  if (n >= 2 && s.path[n - 2] == "diag" && !s.codes.empty()) {
    if (s.path[n - 1] == "name") s.codes.back() = core::dotless(t);
    if (s.path[n - 1] == "desc" && !s.codes.back().empty())
      s.out[s.codes.back()].insert(s.out[s.codes.back()].begin(), t);
  }
  // Requiring a <diag> just above the note's parent keeps out the "includes" notes of chapters and
  // sections, which belong to no single code.
  if ((under(s, "inclusionTerm", "note") || under(s, "includes", "note")) && !s.codes.empty() && !t.empty())
    s.out[s.codes.back()].push_back(t);
  if (s.path.back() == "diag") s.codes.pop_back();
  // The pop comes last because the tests above look at the element being closed.
  s.path.pop_back();
  s.text.clear();
}

}  // namespace

TabularTerms parse_tabular(const std::string& xml) {
  State s;
  std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> p(XML_ParserCreate("UTF-8"), XML_ParserFree);
  XML_SetUserData(p.get(), &s);
  XML_SetElementHandler(p.get(), on_start, on_end);
  XML_SetCharacterDataHandler(p.get(), on_text);
  if (XML_Parse(p.get(), xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_ERROR)
    throw std::runtime_error(std::string("the tabular list is not well-formed XML: ") +
                             XML_ErrorString(XML_GetErrorCode(p.get())) + " at line " +
                             std::to_string(XML_GetCurrentLineNumber(p.get())));
  // A member of a local is not moved implicitly on return, so without std::move the whole map
  // would be copied.
  return std::move(s.out);
}

std::string gunzip(const std::string& gz) {
  z_stream zs{};
  // 15 is zlib's largest window, and adding 16 makes it accept a gzip header rather than a zlib
  // one.
  if (inflateInit2(&zs, 15 + 16) != Z_OK) throw std::runtime_error("zlib could not start");
  std::string out;
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  char buf[1 << 16];
  int rc = Z_OK;
  // Each pass empties up to 64 KiB of output. Truncated or empty input ends the loop with an error
  // code instead of Z_STREAM_END, and is refused after the stream has been freed.
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("not a complete gzip stream");
  return out;
}

}  // namespace icd::convert
