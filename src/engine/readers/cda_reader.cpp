// Clinical XML (HL7 CDA, CCD, IHE XDM): rows read from the coded elements,
// each numbered "entry n", in one pass over the document. What an element
// inherits (a negation, the nearest date) is carried down the open elements,
// so the time grows with the document, never with its depth squared.
#include <expat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/errors.h"
#include "readers/blocks.h"
#include "readers/reader.h"
#include "scan/dates.h"
#include "scan/other_codes.h"
#include "text/regex.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

constexpr std::string_view ICD10_OID = "2.16.840.1.113883.6.90";
constexpr std::string_view ICD9_OID = "2.16.840.1.113883.6.103";
constexpr std::string_view SNOMED_OID = "2.16.840.1.113883.6.96";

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

struct Attributes {
  std::string code, code_system, display_name, value, negation;
};

Attributes attributes_of(const XML_Char** atts) {
  Attributes a;
  for (int i = 0; atts[i]; i += 2) {
    const std::string_view key(atts[i]);
    if (key == "code")
      a.code = atts[i + 1];
    else if (key == "codeSystem")
      a.code_system = atts[i + 1];
    else if (key == "displayName")
      a.display_name = atts[i + 1];
    else if (key == "value")
      a.value = atts[i + 1];
    else if (key == "negationInd")
      a.negation = atts[i + 1];
  }
  return a;
}

// An element that carries a code under a code system: numbered "entry n".
bool is_coded(std::string_view local, const Attributes& a) {
  return (local == "code" || local == "value" || local == "translation") && !a.code.empty() && !a.code_system.empty();
}

std::string_view local_name(std::string_view full) {
  const auto bar = full.rfind('|');
  return bar == std::string_view::npos ? full : full.substr(bar + 1);
}

// The document read as it streams past. A coded element's date is the date
// of its nearest ancestor that has one (starting at its parent); an element's
// own date is that of its first effectiveTime child that gives one (its value,
// else the value of its first low child). Both are known only when the
// element closes, so rows wait on their parent until then.
class CodedElements {
 public:
  CodedElements(const core::CodeList& codes, std::vector<core::Row>& rows) : codes_(codes), rows_(rows) {}

  XML_Parser parser = nullptr;
  bool done = false;

  void start(const XML_Char* name, const XML_Char** atts) {
    const std::string_view local = local_name(name);
    const Attributes a = attributes_of(atts);
    Open node;
    node.negated = a.negation == "true" || (!open_.empty() && open_.back().negated);
    node.effective_time = local == "effectiveTime";
    if (node.effective_time) node.time_value = a.value;
    if (local == "low" && !open_.empty() && open_.back().effective_time && !open_.back().low_seen) {
      open_.back().low_seen = true;
      open_.back().low_value = a.value;
    }
    if (is_coded(local, a)) coded(a, node.negated);
    open_.push_back(std::move(node));
  }

  void end() {
    Open done = std::move(open_.back());
    open_.pop_back();
    // Rows waiting on this element take its date, or wait on its parent.
    if (done.date) {
      const int key = scan::date_key(text::decode_lenient_keep_bom(*done.date));
      for (std::size_t r : done.waiting) {
        rows_[r].date = *done.date;
        rows_[r].date_key = key;
      }
    }
    if (open_.empty()) return;
    Open& parent = open_.back();
    if (done.effective_time && !parent.date) {
      const std::string& v = !done.time_value.empty() ? done.time_value : done.low_value;
      if (!v.empty()) parent.date = hl7_date(v);
    }
    if (!done.date) {
      // The longer list is kept and the shorter moved: a row moves only into
      // a list at least twice as long, so each row moves a few times at most.
      if (done.waiting.size() > parent.waiting.size()) done.waiting.swap(parent.waiting);
      parent.waiting.insert(parent.waiting.end(), done.waiting.begin(), done.waiting.end());
    }
  }

 private:
  struct Open {
    bool negated = false;
    bool effective_time = false;
    bool low_seen = false;              // an effectiveTime's first low child has been met
    std::string time_value, low_value;  // an effectiveTime's value, and its first low's
    std::optional<std::string> date;    // the element's own date, once a child gave one
    std::vector<std::size_t> waiting;   // rows whose date this element's ancestry decides
  };

  void coded(const Attributes& a, bool negated) {
    const core::Location loc{core::LocKind::kEntry, ++entries_};
    // A negated statement ("no known allergies") asserts that something is
    // absent: never a finding.
    if (negated) return;
    const std::string display = text::trim_utf8(a.display_name);
    core::Row row;
    row.loc = loc;
    row.code = a.code;
    if (a.code_system == ICD10_OID) {
      std::string key;
      for (char c : a.code)
        if (c != '.') key.push_back(c);
      const auto desc = codes_.description(key);
      row.desc = desc && !desc->empty() ? std::string(*desc) : display;
      if (row.desc.empty()) return;
      row.sys = core::System::kIcd10;
    } else if (a.code_system == ICD9_OID || a.code_system == SNOMED_OID) {
      text::Match m;
      if (display.empty() || scan::row_meta().match_at(text::decode_lenient_keep_bom(display), 0, m)) return;
      row.desc = display;
      row.sys = a.code_system == ICD9_OID ? core::System::kIcd9Cm : core::System::kSnomedCt;
    } else {
      return;
    }
    rows_.push_back(std::move(row));
    if (!open_.empty()) open_.back().waiting.push_back(rows_.size() - 1);
  }

  const core::CodeList& codes_;
  std::vector<core::Row>& rows_;
  std::vector<Open> open_;
  int entries_ = 0;
};

// External entities and DTDs are never fetched or read.
int refuse_external(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  return XML_STATUS_ERROR;
}

// An entity that the document does not declare is not well-formed, also when
// the document names an external DTD that might have declared it.
template <typename Handler>
void refuse_skipped(void* ud, const XML_Char*, int) {
  XML_StopParser(static_cast<Handler*>(ud)->parser, XML_FALSE);
}

struct ParserFree {
  void operator()(XML_Parser p) const { XML_ParserFree(p); }
};

// Streams the document through `elements` (start(name, atts), end(), and a
// `parser` member); a handler that has what it wants sets `done` and stops
// the parser.
template <typename Handler>
void parse(const std::string& path, Handler& elements) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) throw core::ReadError(std::string("cannot open the file: ") + std::strerror(errno));
  std::unique_ptr<XML_ParserStruct, ParserFree> parser(XML_ParserCreateNS(nullptr, '|'));
  elements.parser = parser.get();
  XML_SetUserData(parser.get(), &elements);
  XML_SetElementHandler(
      parser.get(),
      [](void* ud, const XML_Char* name, const XML_Char** atts) { static_cast<Handler*>(ud)->start(name, atts); },
      [](void* ud, const XML_Char*) { static_cast<Handler*>(ud)->end(); });
  XML_SetExternalEntityRefHandler(parser.get(), refuse_external);
  XML_SetSkippedEntityHandler(parser.get(), refuse_skipped<Handler>);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  char buf[1 << 16];
  for (;;) {
    const std::size_t n = std::fread(buf, 1, sizeof buf, f.get());
    const bool last = n < sizeof buf;
    if (XML_Parse(parser.get(), buf, static_cast<int>(n), last) == XML_STATUS_ERROR) {
      if (elements.done) return;
      const XML_Error code = XML_GetErrorCode(parser.get());
      const std::string what = code == XML_ERROR_ABORTED ? "reference to an undeclared entity" : XML_ErrorString(code);
      throw core::ReadError("not well-formed XML: " + what + ": line " +
                            std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column " +
                            std::to_string(XML_GetCurrentColumnNumber(parser.get())));
    }
    if (last) break;
  }
}

// Finds the n-th coded element, numbered as the reader numbers them, with the
// path of elements that leads to it.
class ElementFinder {
 public:
  explicit ElementFinder(int n) : n_(n) {}

  XML_Parser parser = nullptr;
  bool done = false;
  std::optional<CodedElement> found;

  void start(const XML_Char* name, const XML_Char** atts) {
    const std::string local(local_name(name));
    // The element's place among its parent's children of the same name.
    int place = 1;
    if (!open_.empty()) place = ++open_.back().children[local];
    open_.push_back({local, place, {}});
    const Attributes a = attributes_of(atts);
    if (!is_coded(local, a) || ++entries_ != n_) return;
    CodedElement e;
    for (const Open& o : open_) e.path += "/" + o.name + (o.place > 1 ? "[" + std::to_string(o.place) + "]" : "");
    e.code = a.code;
    e.code_system = a.code_system;
    e.display_name = text::trim_utf8(a.display_name);
    e.line = static_cast<int>(XML_GetCurrentLineNumber(parser));
    found = std::move(e);
    done = true;
    XML_StopParser(parser, XML_FALSE);
  }
  void end() { open_.pop_back(); }

 private:
  struct Open {
    std::string name;
    int place;
    std::map<std::string, int> children;
  };
  int n_;
  int entries_ = 0;
  std::vector<Open> open_;
};

}  // namespace

std::string code_system_name(const std::string& oid) {
  if (oid == ICD10_OID) return "ICD-10-CM (" + oid + ")";
  if (oid == ICD9_OID) return "ICD-9-CM (" + oid + ")";
  if (oid == SNOMED_OID) return "SNOMED CT (" + oid + ")";
  return oid;
}

std::optional<CodedElement> cda_coded_element(const std::string& path, int n) {
  ElementFinder finder(n);
  parse(path, finder);
  return finder.found;
}

void read_cda(const std::string& path, const core::CodeList& codes, const ReadContext&, core::FileEntry& out) {
  out.grain = core::Grain::kFile;
  CodedElements elements(codes, out.rows);
  parse(path, elements);
}

}  // namespace icd::readers
