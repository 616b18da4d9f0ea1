// Word .docx: each body paragraph one line, numbered "para n".
#include <expat.h>
#include <zip.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "readers/reader.h"
#include "scan/file_scan.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

constexpr std::string_view W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main|";
constexpr std::string_view W_STRICT_NS = "http://purl.oclc.org/ooxml/wordprocessingml/main|";
constexpr std::string_view RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships|";

// Local name of a WordprocessingML element, or empty for other namespaces.
std::string_view w_local(const char* name) {
  std::string_view n(name);
  if (n.substr(0, W_NS.size()) == W_NS) return n.substr(W_NS.size());
  if (n.substr(0, W_STRICT_NS.size()) == W_STRICT_NS) return n.substr(W_STRICT_NS.size());
  return {};
}

struct ZipCloser {
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

int refuse_external(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  return XML_STATUS_ERROR;
}

// Streams one package member through an expat parser set up by the caller.
void parse_member(zip_t* zip, const std::string& member, XML_Parser parser) {
  std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen(zip, member.c_str(), 0));
  if (!f) throw core::ReadError("not a Word document: the package has no " + member);
  XML_SetExternalEntityRefHandler(parser, refuse_external);
  char buf[1 << 16];
  for (;;) {
    const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
    if (n < 0)
      throw core::ReadError("damaged Word package: " + member + ": " + zip_error_strerror(zip_file_get_error(f.get())));
    if (XML_Parse(parser, buf, static_cast<int>(n), n == 0) == XML_STATUS_ERROR)
      throw core::ReadError("damaged Word document: " + member + ": " + XML_ErrorString(XML_GetErrorCode(parser)) +
                            " at line " + std::to_string(XML_GetCurrentLineNumber(parser)));
    if (n == 0) break;
  }
}

// The main document part named by the package relationships, else the
// customary word/document.xml.
std::string main_part(zip_t* zip) {
  std::string target;
  if (zip_name_locate(zip, "_rels/.rels", 0) < 0) return "word/document.xml";
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, '|'));
  XML_SetUserData(parser.get(), &target);
  XML_SetStartElementHandler(parser.get(), [](void* ud, const XML_Char* name, const XML_Char** atts) {
    std::string_view n(name);
    if (n.substr(0, RELS_NS.size()) != RELS_NS || n.substr(RELS_NS.size()) != "Relationship") return;
    std::string type, tgt;
    for (int i = 0; atts[i]; i += 2) {
      if (std::strcmp(atts[i], "Type") == 0) type = atts[i + 1];
      if (std::strcmp(atts[i], "Target") == 0) tgt = atts[i + 1];
    }
    auto& out = *static_cast<std::string*>(ud);
    if (out.empty() && type.size() >= 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0) out = tgt;
  });
  try {
    parse_member(zip, "_rels/.rels", parser.get());
  } catch (const core::ReadError&) {
    return "word/document.xml";
  }
  while (!target.empty() && target.front() == '/') target.erase(0, 1);
  return target.empty() ? "word/document.xml" : target;
}

// Collects the text of paragraphs that stand directly in the body. Text of
// paragraphs nested in tables, content controls or text boxes is left out.
struct BodyCollector {
  std::vector<std::string> paragraphs;
  enum Kind : unsigned char { kOther, kBody, kP, kR, kT };
  std::vector<Kind> stack;  // kinds of the open elements
  bool in_para = false;
  int nested = 0;  // open w:p elements inside the body paragraph
  int runs = 0;    // open w:r elements inside it
  bool in_text = false;
  std::string current;

  void start(const char* name) {
    const std::string_view local = w_local(name);
    const bool parent_is_body = !stack.empty() && stack.back() == kBody;
    stack.push_back(local == "body" ? kBody : local == "p" ? kP : local == "r" ? kR : local == "t" ? kT : kOther);
    if (local == "p") {
      if (in_para)
        ++nested;
      else if (parent_is_body) {
        in_para = true;
        current.clear();
      }
      return;
    }
    if (!in_para || nested) return;
    if (local == "r")
      ++runs;
    else if (local == "t" && runs)
      in_text = true;
    else if ((local == "tab" || local == "br" || local == "cr") && runs)
      current.push_back(' ');
  }

  void end() {
    const Kind kind = stack.back();
    stack.pop_back();
    if (!in_para) return;
    if (kind == kP) {
      if (nested)
        --nested;
      else {
        paragraphs.push_back(std::move(current));
        current.clear();
        in_para = false;
        runs = 0;
      }
      return;
    }
    if (nested) return;
    if (kind == kR && runs)
      --runs;
    else if (kind == kT)
      in_text = false;
  }

  void chars(const XML_Char* s, int len) {
    if (in_text && in_para && !nested) current.append(s, static_cast<std::size_t>(len));
  }
};

std::vector<std::string> docx_paragraphs(const std::string& path) {
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(zip_open(path.c_str(), ZIP_RDONLY, &err));
  if (!zip) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    std::string msg = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    if (err == ZIP_ER_NOZIP) throw core::ReadError("not a Word .docx package (" + msg + ")");
    throw core::ReadError(msg + ": '" + path + "'");
  }
  const std::string part = main_part(zip.get());
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, '|'));
  BodyCollector body;
  XML_SetUserData(parser.get(), &body);
  XML_SetElementHandler(
      parser.get(),
      [](void* ud, const XML_Char* name, const XML_Char**) { static_cast<BodyCollector*>(ud)->start(name); },
      [](void* ud, const XML_Char*) { static_cast<BodyCollector*>(ud)->end(); });
  XML_SetCharacterDataHandler(
      parser.get(), [](void* ud, const XML_Char* s, int len) { static_cast<BodyCollector*>(ud)->chars(s, len); });
  parse_member(zip.get(), part, parser.get());
  return std::move(body.paragraphs);
}

}  // namespace

void read_docx(const std::string& path, const core::CodeList& codes, const ReadContext&, core::FileEntry& out) {
  const std::vector<std::string> paras = docx_paragraphs(path);
  std::u32string all;
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (const std::string& p : paras) {
    std::u32string t = text::decode_lenient_keep_bom(p);
    // A paragraph is one line, whatever breaks its text holds.
    for (char32_t& c : t)
      if (text::is_line_break(c) || c == '\t') c = ' ';
    spans.emplace_back(all.size(), t.size());
    all += t;
  }
  std::vector<std::u32string_view> lines;
  lines.reserve(spans.size());
  for (auto [b, n] : spans) lines.push_back(std::u32string_view(all).substr(b, n));
  scan::FileScan scan(codes, out.rows);
  out.default_stamp = scan.lines(lines, core::LocKind::kPara, false);
}

}  // namespace icd::readers
