// Word .docx: every paragraph of the main document in reading order (body,
// table cells, content controls, and text boxes after the paragraph that
// anchors them), each one line numbered "para n".
#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "readers/files_inside.h"
#include "readers/format.h"
#include "scan/file_scan.h"
#include "text/lines.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

constexpr std::string_view W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main|";
constexpr std::string_view W_STRICT_NS = "http://purl.oclc.org/ooxml/wordprocessingml/main|";
constexpr std::string_view MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006|";
constexpr std::string_view RELS_NS = "http://schemas.openxmlformats.org/package/2006/relationships|";
constexpr const char* DEFAULT_PART = "word/document.xml";

// Text a Word document may contribute; past it the document is cut and its
// block says so. A paragraph is cut at the line limit as it is collected.
constexpr std::size_t DOCUMENT_TEXT_LIMIT = 20'000'000;
constexpr std::size_t PARAGRAPH_BYTES = scan::LINE_LIMIT * 4 + 4;
// Paragraphs a document may give (each costs its line even when empty: a
// document of nothing but empty paragraphs is small on disk and large once
// read), and how deep paragraphs may stand inside paragraphs (text boxes
// nest two or three deep; each level costs every paragraph inside it a move).
constexpr std::size_t PARAGRAPH_LIMIT = 2'000'000;
constexpr std::size_t PARAGRAPH_NESTING = 16;

std::string_view local_in(std::string_view name, std::string_view ns) {
  return name.substr(0, ns.size()) == ns ? name.substr(ns.size()) : std::string_view();
}

// Local name of a WordprocessingML element, or empty for other namespaces.
std::string_view w_local(std::string_view name) {
  const std::string_view w = local_in(name, W_NS);
  return w.empty() ? local_in(name, W_STRICT_NS) : w;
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
using Parser = std::unique_ptr<XML_ParserStruct, ParserFree>;

int refuse_external(XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
  return XML_STATUS_ERROR;
}

// Streams one package member through an expat parser set up by the caller.
// `stopped` tells a stop the caller's handlers asked for from a fault. Returns
// false when `ctx` said to stop before the member was read to its end.
bool parse_member(zip_t* zip, const std::string& member, XML_Parser parser, const bool* stopped = nullptr,
                  const ReadContext* ctx = nullptr) {
  std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen(zip, member.c_str(), 0));
  if (!f) throw core::ReadError("damaged Word document: " + member + ": " + zip_strerror(zip));
  XML_SetExternalEntityRefHandler(parser, refuse_external);
  char buf[1 << 16];
  for (;;) {
    const zip_int64_t n = zip_fread(f.get(), buf, sizeof buf);
    if (n < 0)
      throw core::ReadError("damaged Word document: " + member + ": " +
                            zip_error_strerror(zip_file_get_error(f.get())));
    if (XML_Parse(parser, buf, static_cast<int>(n), n == 0) == XML_STATUS_ERROR) {
      if (stopped && *stopped) return true;
      throw core::ReadError("damaged Word document: " + member + ": " + XML_ErrorString(XML_GetErrorCode(parser)) +
                            " at line " + std::to_string(XML_GetCurrentLineNumber(parser)));
    }
    if (n == 0) break;
    if (ctx && ctx->stopped()) return false;
  }
  return true;
}

// The main document part named by the package relationships, else the
// customary word/document.xml.
std::string main_part(zip_t* zip) {
  std::string target;
  if (zip_name_locate(zip, "_rels/.rels", 0) < 0) return DEFAULT_PART;
  Parser parser(XML_ParserCreateNS(nullptr, '|'));
  XML_SetUserData(parser.get(), &target);
  XML_SetStartElementHandler(parser.get(), [](void* ud, const XML_Char* name, const XML_Char** atts) {
    if (local_in(name, RELS_NS) != "Relationship") return;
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
    return DEFAULT_PART;
  }
  while (!target.empty() && target.front() == '/') target.erase(0, 1);
  return target.empty() ? DEFAULT_PART : target;
}

// The paragraphs of the main document in reading order. A paragraph inside a
// text box is collected while its anchoring paragraph is still open, and
// follows that paragraph. Of the alternatives a document offers for one
// drawing (a text box and its older VML copy) only the first is read.
class ParagraphCollector {
 public:
  // `already`: characters the document's earlier parts gave, which count
  // toward its limit.
  explicit ParagraphCollector(XML_Parser parser, std::size_t already = 0, std::size_t paragraphs_before = 0)
      : parser_(parser), total_(already), count_(paragraphs_before) {}

  std::vector<std::string> paragraphs;
  bool cut = false;        // the document's text reached the limit
  bool paras_cut = false;  // the document's paragraphs reached theirs
  bool stopped = false;    // either: the parser was stopped

  void start(const char* name) {
    if (skip_) {
      ++skip_;
      return;
    }
    const Kind kind = classify(name);
    kinds_.push_back(kind);
    switch (kind) {
      case kAlternate: alternates_.push_back(false); break;
      case kChoice:
      case kFallback:
        // Skip every alternative after the first.
        if (!alternates_.empty() && alternates_.back()) {
          kinds_.pop_back();
          skip_ = 1;
        } else if (!alternates_.empty()) {
          alternates_.back() = true;
        }
        break;
      case kParagraph:
        // A paragraph nested deeper than any text box is read as part of the
        // one around it, set apart from its words.
        if (open_.size() >= PARAGRAPH_NESTING) {
          kinds_.back() = kOther;
          append(" ", 1);
          break;
        }
        if (++count_ > PARAGRAPH_LIMIT) {
          paras_cut = stopped = true;
          XML_StopParser(parser_, XML_FALSE);
          kinds_.back() = kOther;
          break;
        }
        open_.emplace_back();
        break;
      case kRun:
        if (!open_.empty()) ++open_.back().runs;
        break;
      case kText: in_text_ = !open_.empty() && open_.back().runs > 0; break;
      case kBlank:
        if (!open_.empty() && open_.back().runs > 0) append(" ", 1);
        break;
      case kOther: break;
    }
  }

  void end() {
    if (skip_) {
      --skip_;
      return;
    }
    const Kind kind = kinds_.back();
    kinds_.pop_back();
    switch (kind) {
      case kAlternate: alternates_.pop_back(); break;
      case kParagraph: finish_paragraph(); break;
      case kRun:
        if (!open_.empty() && open_.back().runs > 0) --open_.back().runs;
        break;
      case kText: in_text_ = false; break;
      default: break;
    }
  }

  void chars(const XML_Char* s, int len) {
    if (!skip_ && in_text_) append(s, static_cast<std::size_t>(len));
  }

  std::size_t total() const { return total_; }
  std::size_t count() const { return count_; }

  // Paragraphs still open when the text was cut end there.
  void finish() {
    while (!open_.empty()) finish_paragraph();
  }

 private:
  enum Kind : unsigned char { kOther, kParagraph, kRun, kText, kBlank, kAlternate, kChoice, kFallback };
  struct Paragraph {
    std::string text;
    std::vector<std::string> after;  // the paragraphs of its text boxes
    int runs = 0;                    // open w:r elements
  };

  static Kind classify(std::string_view name) {
    const std::string_view w = w_local(name);
    if (w == "p") return kParagraph;
    if (w == "r") return kRun;
    if (w == "t") return kText;
    if (w == "tab" || w == "br" || w == "cr") return kBlank;
    const std::string_view mc = local_in(name, MC_NS);
    if (mc == "AlternateContent") return kAlternate;
    if (mc == "Choice") return kChoice;
    if (mc == "Fallback") return kFallback;
    return kOther;
  }

  void append(const char* s, std::size_t n) {
    if (cut || paras_cut || open_.empty()) return;
    std::string& text = open_.back().text;
    if (text.size() < PARAGRAPH_BYTES) text.append(s, std::min(n, PARAGRAPH_BYTES - text.size()));
    for (std::size_t i = 0; i < n; ++i) total_ += (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
    if (total_ > DOCUMENT_TEXT_LIMIT) {
      cut = stopped = true;
      XML_StopParser(parser_, XML_FALSE);
    }
  }

  void finish_paragraph() {
    Paragraph done = std::move(open_.back());
    open_.pop_back();
    std::vector<std::string>& into = open_.empty() ? paragraphs : open_.back().after;
    into.push_back(std::move(done.text));
    for (auto& p : done.after) into.push_back(std::move(p));
  }

  XML_Parser parser_;
  std::vector<Kind> kinds_;       // kinds of the open elements
  std::vector<bool> alternates_;  // per open mc:AlternateContent: an alternative was read
  std::vector<Paragraph> open_;
  int skip_ = 0;  // depth inside an alternative that is skipped
  bool in_text_ = false;
  std::size_t total_;  // characters collected
  std::size_t count_;  // paragraphs opened
};

// Why a file that is not a zip archive is no Word document.
[[noreturn]] void refuse_non_zip(const Source& source, const std::string& zip_reason) {
  // An encrypted Word document is an OLE compound file holding the package
  // as a stream named "EncryptedPackage" (in UTF-16).
  const auto head = source.head(8 << 20);
  const std::string ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  if (head && head->compare(0, 8, ole) == 0) {
    const std::string encrypted("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    if (head->find(encrypted) != std::string::npos)
      throw core::ReadError("the Word document is protected by a password");
    throw core::ReadError("not a Word .docx package (an older Word .doc document under a .docx name?)");
  }
  // A zip archive's first member, without the directory at the archive's end:
  // a package cut short.
  if (head && head->compare(0, 4, "PK\x03\x04") == 0)
    throw core::ReadError("damaged Word document (" + zip_reason + ")");
  throw core::ReadError("not a Word .docx package (" + zip_reason + ")");
}

// A package in memory is read in place: the source keeps its bytes.
zip_t* open_zip(const Source& source, int& err) {
  if (!source.in_memory()) return zip_open(source.path().c_str(), ZIP_RDONLY, &err);
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* src = zip_source_buffer_create(source.bytes().data(), source.bytes().size(), 0, &ze);
  zip_t* zip = src ? zip_open_from_source(src, ZIP_RDONLY, &ze) : nullptr;
  if (!zip) {
    err = zip_error_code_zip(&ze);
    if (src) zip_source_free(src);
  }
  zip_error_fini(&ze);
  return zip;
}

std::unique_ptr<zip_t, ZipCloser> open_package(const Source& source) {
  int err = 0;
  std::unique_ptr<zip_t, ZipCloser> zip(open_zip(source, err));
  if (zip) return zip;
  zip_error_t ze;
  zip_error_init_with_code(&ze, err);
  const std::string reason = zip_error_strerror(&ze);
  zip_error_fini(&ze);
  if (err == ZIP_ER_NOZIP) refuse_non_zip(source, reason);
  throw core::ReadError("damaged Word document (" + reason + ")");
}

// A package that names one member twice is damaged: which of the two is the
// document cannot be told.
void refuse_duplicate_members(zip_t* zip) {
  std::set<std::string> names;
  const zip_int64_t n = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (name && !names.insert(name).second)
      throw core::ReadError(std::string("damaged Word document: the package holds two members named ") + name);
  }
}

struct Paragraphs {
  std::vector<std::string> texts;
  bool cut = false;                       // at the text limit
  bool paras_cut = false;                 // at the paragraph limit
  bool stopped = false;                   // by the run, or the file's deadline
  std::size_t unread_chunks = 0;          // parts in other formats (altChunk) the document embeds
  std::vector<std::string> unread_sides;  // side parts that could not be read, each with its reason
  std::vector<std::string> embedded;      // files embedded in the document, not read
};

// The paragraphs of one part, appended to `into`; false once the document's
// text reached its limit.
bool read_part(zip_t* zip, const std::string& part, const ReadContext& ctx, Paragraphs& into, std::size_t& total,
               std::size_t& count) {
  Parser parser(XML_ParserCreateNS(nullptr, '|'));
  ParagraphCollector body(parser.get(), total, count);
  XML_SetUserData(parser.get(), &body);
  XML_SetElementHandler(
      parser.get(),
      [](void* ud, const XML_Char* name, const XML_Char**) { static_cast<ParagraphCollector*>(ud)->start(name); },
      [](void* ud, const XML_Char*) { static_cast<ParagraphCollector*>(ud)->end(); });
  XML_SetCharacterDataHandler(
      parser.get(), [](void* ud, const XML_Char* s, int len) { static_cast<ParagraphCollector*>(ud)->chars(s, len); });
  if (!parse_member(zip, part, parser.get(), &body.stopped, &ctx)) into.stopped = body.stopped = true;
  body.finish();
  for (auto& p : body.paragraphs) into.texts.push_back(std::move(p));
  total = body.total();
  count = body.count();
  into.cut = body.cut;
  into.paras_cut = body.paras_cut;
  return !body.stopped;
}

// The parts beside the body that hold text of the document: headers,
// footers, footnotes, endnotes and comments, in that order, each kind in
// the order of its members' names.
std::vector<std::string> side_parts(zip_t* zip, const std::string& main) {
  const std::string dir = main.substr(0, main.rfind('/') + 1);
  std::vector<std::string> headers, footers, notes;
  const zip_int64_t n = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!raw) continue;
    const std::string name(raw);
    if (name.rfind(dir, 0) != 0 || name.find('/', dir.size()) != std::string::npos) continue;
    const std::string file = name.substr(dir.size());
    const bool xml = file.size() > 4 && file.compare(file.size() - 4, 4, ".xml") == 0;
    if (!xml) continue;
    if (file.rfind("header", 0) == 0)
      headers.push_back(name);
    else if (file.rfind("footer", 0) == 0)
      footers.push_back(name);
  }
  std::sort(headers.begin(), headers.end());
  std::sort(footers.begin(), footers.end());
  for (const char* file : {"footnotes.xml", "endnotes.xml", "comments.xml"})
    if (zip_name_locate(zip, (dir + file).c_str(), 0) >= 0) notes.push_back(dir + file);
  std::vector<std::string> parts = std::move(headers);
  parts.insert(parts.end(), footers.begin(), footers.end());
  parts.insert(parts.end(), notes.begin(), notes.end());
  return parts;
}

// How many parts in other formats (HTML, RTF, another document: altChunk)
// the main part's relationships name.
std::size_t alt_chunks(zip_t* zip, const std::string& main) {
  const std::size_t slash = main.rfind('/') + 1;
  const std::string rels = main.substr(0, slash) + "_rels/" + main.substr(slash) + ".rels";
  if (zip_name_locate(zip, rels.c_str(), 0) < 0) return 0;
  std::size_t count = 0;
  Parser parser(XML_ParserCreateNS(nullptr, '|'));
  XML_SetUserData(parser.get(), &count);
  XML_SetStartElementHandler(parser.get(), [](void* ud, const XML_Char* name, const XML_Char** atts) {
    if (local_in(name, RELS_NS) != "Relationship") return;
    for (int i = 0; atts[i]; i += 2) {
      const std::string_view v(atts[i + 1]);
      if (std::strcmp(atts[i], "Type") == 0 && v.size() >= 8 && v.substr(v.size() - 8) == "/aFChunk")
        ++*static_cast<std::size_t*>(ud);
    }
  });
  try {
    parse_member(zip, rels, parser.get());
  } catch (const core::ReadError&) {
  }
  return count;
}

// The files embedded in the document (objects, attachments), by name.
std::vector<std::string> embedded_files(zip_t* zip, const std::string& main) {
  const std::string dir = main.substr(0, main.rfind('/') + 1) + "embeddings/";
  std::vector<std::string> names;
  const zip_int64_t n = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* raw = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (!raw) continue;
    const std::string name(raw);
    if (name.size() > dir.size() && name.rfind(dir, 0) == 0 && name.back() != '/')
      names.push_back(name.substr(dir.size()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The body's paragraphs in reading order, then those of the parts beside it:
// the body keeps its paragraph numbers whatever else the document holds.
Paragraphs read_paragraphs(const Source& source, const ReadContext& ctx) {
  const auto zip = open_package(source);
  refuse_duplicate_members(zip.get());
  const std::string part = main_part(zip.get());
  if (zip_name_locate(zip.get(), part.c_str(), 0) < 0)
    throw core::ReadError("not a Word document: the package has no main document part (" + part + ")");
  Paragraphs out;
  std::size_t total = 0, count = 0;
  if (read_part(zip.get(), part, ctx, out, total, count))
    for (const std::string& side : side_parts(zip.get(), part)) {
      // A damaged header, footnotes or comments part costs only itself.
      try {
        if (!read_part(zip.get(), side, ctx, out, total, count)) break;
      } catch (const core::ReadError& e) {
        std::string why = e.what();
        const std::string lead = "damaged Word document: ";
        if (why.rfind(lead, 0) == 0) why.erase(0, lead.size());
        out.unread_sides.push_back(why);
      }
    }
  out.unread_chunks = alt_chunks(zip.get(), part);
  out.embedded = embedded_files(zip.get(), part);
  return out;
}

// The paragraphs' text one after another, each one line (whatever breaks its
// text holds), and where each stands in it.
using Spans = std::vector<std::pair<std::size_t, std::size_t>>;
std::u32string joined_paragraphs(const Paragraphs& paras, Spans& spans) {
  std::u32string all;
  for (const std::string& p : paras.texts) {
    const std::size_t at = all.size();
    text::decode_append(p, all);
    for (std::size_t i = at; i < all.size(); ++i)
      if (text::is_line_break(all[i]) || all[i] == '\t') all[i] = ' ';
    spans.emplace_back(at, all.size() - at);
  }
  return all;
}

void read_docx_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink) {
  const Paragraphs paras = read_paragraphs(source, ctx);
  Spans spans;
  const std::u32string all = joined_paragraphs(paras, spans);
  if (paras.stopped) sink.stopped();
  if (paras.cut) sink.note({core::NoteKind::kTextCut, {}, DOCUMENT_TEXT_LIMIT, {}});
  if (paras.paras_cut) sink.note({core::NoteKind::kParagraphsCut, {}, PARAGRAPH_LIMIT, {}});
  if (paras.unread_chunks) sink.note({core::NoteKind::kPartsUnread, {}, paras.unread_chunks, {}});
  for (const std::string& why : paras.unread_sides) sink.note({core::NoteKind::kPartUnread, {}, 0, why});
  if (!paras.embedded.empty()) sink.note(files_inside_note(paras.embedded));
  scan::Lines lines;
  lines.reserve(spans.size());
  for (auto [b, n] : spans) lines.push_back(std::u32string_view(all).substr(b, n));
  sink.lines({.lines = std::move(lines), .kind = core::LocKind::kPara});
}

// A Word package: a zip archive whose first entries name Word's parts.
bool is_docx(std::string_view head) {
  return head.substr(0, 4) == std::string_view("PK\x03\x04", 4) && head.find("word/") != std::string_view::npos;
}

constexpr std::string_view EXTENSIONS[] = {".docx"};
constexpr std::string_view MEDIA_TYPES[] = {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"};

}  // namespace

extern const Format DOCX_FORMAT{"Word", EXTENSIONS, MEDIA_TYPES, is_docx, read_docx_blocks, EvidenceForm::kBlocks};

}  // namespace icd::readers
