// Clinical XML (HL7 CDA, CCD, IHE XDM): rows read from the coded elements,
// each numbered "entry n".
#include <expat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "core/errors.h"
#include "readers/reader.h"
#include "scan/other_codes.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

constexpr std::string_view ICD10_OID = "2.16.840.1.113883.6.90";
constexpr std::string_view ICD9_OID = "2.16.840.1.113883.6.103";
constexpr std::string_view SNOMED_OID = "2.16.840.1.113883.6.96";

// A light element tree: local names, the few attributes the reader uses, and
// parent links. Nodes are stored in document order.
struct Node {
  std::string local;
  std::string code, code_system, display_name, value, negation;
  int parent = -1;
  std::vector<int> children;
};

struct TreeBuilder {
  std::vector<Node> nodes;
  std::vector<int> open;
  XML_Parser parser = nullptr;
};

void on_start(void* ud, const XML_Char* name, const XML_Char** atts) {
  auto& b = *static_cast<TreeBuilder*>(ud);
  Node n;
  const std::string_view full(name);
  const auto bar = full.rfind('|');
  n.local = std::string(bar == std::string_view::npos ? full : full.substr(bar + 1));
  for (int i = 0; atts[i]; i += 2) {
    const std::string_view key(atts[i]);
    if (key == "code")
      n.code = atts[i + 1];
    else if (key == "codeSystem")
      n.code_system = atts[i + 1];
    else if (key == "displayName")
      n.display_name = atts[i + 1];
    else if (key == "value")
      n.value = atts[i + 1];
    else if (key == "negationInd")
      n.negation = atts[i + 1];
  }
  n.parent = b.open.empty() ? -1 : b.open.back();
  const int id = static_cast<int>(b.nodes.size());
  if (n.parent >= 0) b.nodes[n.parent].children.push_back(id);
  b.nodes.push_back(std::move(n));
  b.open.push_back(id);
}

void on_end(void* ud, const XML_Char*) { static_cast<TreeBuilder*>(ud)->open.pop_back(); }

// External entities and DTDs are never fetched or read.
int refuse_external(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  return XML_STATUS_ERROR;
}

// An entity that the document does not declare is not well-formed, also when
// the document names an external DTD that might have declared it.
void refuse_skipped(void* ud, const XML_Char* name, int) {
  auto& b = *static_cast<TreeBuilder*>(ud);
  XML_StopParser(b.parser, XML_FALSE);
  (void)name;
}

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

std::vector<Node> parse_tree(const std::string& path) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) throw core::ReadError(std::string("cannot open the file: ") + std::strerror(errno));
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, '|'));
  TreeBuilder b;
  b.parser = parser.get();
  XML_SetUserData(parser.get(), &b);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetExternalEntityRefHandler(parser.get(), refuse_external);
  XML_SetSkippedEntityHandler(parser.get(), refuse_skipped);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    const bool last = n < sizeof buf;
    if (XML_Parse(parser.get(), buf, static_cast<int>(n), last) == XML_STATUS_ERROR) {
      const XML_Error code = XML_GetErrorCode(parser.get());
      const std::string what = code == XML_ERROR_ABORTED ? "reference to an undeclared entity" : XML_ErrorString(code);
      throw core::ReadError("not well-formed XML: " + what + ": line " +
                            std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                            std::to_string(XML_GetCurrentColumnNumber(parser.get())));
    }
    if (last) break;
  }
  return std::move(b.nodes);
}

// "YYYYMMDD..." gives "YYYY-MM-DD"; any other value its first eight characters.
std::string hl7_date(const std::string& value) {
  const std::u32string v = text::decode_lenient_keep_bom(value);
  const std::u32string first = v.substr(0, 8);
  bool digits = first.size() == 8;
  for (char32_t c : first)
    if (c < '0' || c > '9') digits = false;
  if (!digits) return text::encode(first);
  const std::string d = text::encode(first);
  return d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2);
}

std::string find_date(const std::vector<Node>& nodes, int element) {
  for (int a = nodes[element].parent; a >= 0; a = nodes[a].parent) {
    for (int c : nodes[a].children) {
      const Node& child = nodes[c];
      if (child.local != "effectiveTime") continue;
      if (!child.value.empty()) return hl7_date(child.value);
      for (int g : child.children) {
        if (nodes[g].local != "low") continue;
        if (!nodes[g].value.empty()) return hl7_date(nodes[g].value);
        break;  // only the first low counts
      }
    }
  }
  return {};
}

bool negated(const std::vector<Node>& nodes, int element) {
  for (int a = element; a >= 0; a = nodes[a].parent)
    if (nodes[a].negation == "true") return true;
  return false;
}

}  // namespace

void read_cda(const std::string& path, const core::CodeList& codes, const ReadContext&, core::FileEntry& out) {
  out.grain = core::Grain::kFile;
  const std::vector<Node> nodes = parse_tree(path);
  int entry = 0;
  text::Match m;
  for (int i = 0; i < static_cast<int>(nodes.size()); ++i) {
    const Node& n = nodes[i];
    if (n.local != "code" && n.local != "value" && n.local != "translation") continue;
    if (n.code.empty() || n.code_system.empty()) continue;
    const std::string display = text::trim_utf8(n.display_name);
    const core::Location loc{core::LocKind::kEntry, ++entry};
    // A negated statement ("no known allergies") asserts that something is
    // absent: never a finding.
    if (negated(nodes, i)) continue;
    core::Row row;
    row.loc = loc;
    row.code = n.code;
    if (n.code_system == ICD10_OID) {
      std::string key;
      for (char c : n.code)
        if (c != '.') key.push_back(c);
      const auto it = codes.find(key);
      row.desc = it != codes.end() && !it->second.empty() ? std::string(it->second) : display;
      if (row.desc.empty()) continue;
      row.sys = core::System::kIcd10;
    } else if (n.code_system == ICD9_OID || n.code_system == SNOMED_OID) {
      if (display.empty() || scan::row_meta().match_at(text::decode_lenient_keep_bom(display), 0, m)) continue;
      row.desc = display;
      row.sys = n.code_system == ICD9_OID ? core::System::kIcd9Cm : core::System::kSnomedCt;
    } else {
      continue;
    }
    row.date = find_date(nodes, i);
    out.rows.push_back(std::move(row));
  }
}

}  // namespace icd::readers
