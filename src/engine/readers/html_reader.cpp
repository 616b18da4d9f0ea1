// HTML: the document's text pieces, each on its own line, numbered "line n".
#include <gumbo.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/errors.h"
#include "core/file_io.h"
#include "readers/format.h"
#include "readers/html_tables.h"
#include "scan/line_types.h"
#include "text/ascii.h"
#include "text/encoding.h"
#include "text/lines.h"
#include "text/per_thread.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

bool in_script_or_style(const GumboNode* node) {
  const GumboNode* parent = node->parent;
  return parent && parent->type == GUMBO_NODE_ELEMENT &&
         (parent->v.element.tag == GUMBO_TAG_SCRIPT || parent->v.element.tag == GUMBO_TAG_STYLE);
}

// The text pieces of the parsed document in document order, joined by line
// feeds and decoded as they are collected; where each piece begins goes to
// `places`.
std::u32string text_pieces(const GumboOutput& out, TextPlaces& places) {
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
        places.emplace(node, joined.size());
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

// Deeper nesting than this is refused: the HTML parser's time grows with the
// square of the depth (a million nested elements take minutes), and no real
// record nests more than a few hundred deep.
constexpr std::size_t NESTING_LIMIT = 10'000;
// The parser checks each attribute of a tag against those before it: a tag of
// many attributes costs the square of their number.
constexpr std::size_t ATTRIBUTE_LIMIT = 1'000;

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

// Elements that hold nothing, or whose end tag may be left out: neither deepens
// the tree the parser builds.
bool never_nests(std::string_view name) {
  return is_one_of(name,
                   {"area",  "base",   "br",    "col",   "embed",    "hr",      "img",    "input",    "link",  "meta",
                    "param", "source", "track", "wbr",   "basefont", "bgsound", "frame",  "keygen",   "image", "html",
                    "head",  "body",   "p",     "li",    "dt",       "dd",      "option", "optgroup", "tr",    "td",
                    "th",    "thead",  "tbody", "tfoot", "colgroup", "caption", "rb",     "rt",       "rp",    "rtc"});
}

bool raw_text(std::string_view name) {
  return is_one_of(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

// Where "</name" next begins, in any letter case; the end when it never does.
std::size_t find_end_tag(std::string_view html, std::size_t from, const std::string& name) {
  for (std::size_t j = html.find("</", from); j != std::string_view::npos; j = html.find("</", j + 2)) {
    std::size_t k = 0;
    while (k < name.size() && j + 2 + k < html.size() && text::ascii_lower(html[j + 2 + k]) == name[k]) ++k;
    if (k == name.size()) return j;
  }
  return html.size();
}

// What the quick lexer saw of a document's tags.
struct TagShape {
  std::size_t deepest = 0;     // the deepest nesting of elements that must be closed, up to the limit + 1
  std::size_t most_attrs = 0;  // the most attributes one tag gives, up to the limit + 1
};

// The elements open at a point of the document, as the HTML parser keeps
// them: an end tag closes its element and every element opened after it, and
// an end tag that matches no open element closes nothing (it does not make
// the tree shallower, however many of them there are).
class OpenElements {
 public:
  std::size_t depth() const { return names_.size(); }
  void open(std::string name) {
    ++count_[name];
    names_.push_back(std::move(name));
  }
  void close(const std::string& name) {
    const auto it = count_.find(name);
    if (it == count_.end() || it->second == 0) return;
    for (;;) {
      const std::string top = std::move(names_.back());
      names_.pop_back();
      --count_[top];
      if (top == name) return;
    }
  }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> count_;
};

// The nesting and attribute counts of the document's tags, as a quick lexer
// sees them (comments and raw text skipped); it stops once either passes
// its limit.
TagShape tag_shape(std::string_view html, std::size_t nesting_limit, std::size_t attribute_limit) {
  TagShape shape;
  OpenElements open;
  std::size_t i = 0;
  const std::size_t n = html.size();
  auto name_at = [&](std::size_t& j) {
    std::string name;
    while (j < n && (text::is_ascii_alnum(static_cast<unsigned char>(html[j])) || html[j] == '-' || html[j] == ':'))
      name.push_back(text::ascii_lower(html[j++]));
    return name;
  };
  while (i < n && shape.deepest <= nesting_limit && shape.most_attrs <= attribute_limit) {
    const std::size_t lt = html.find('<', i);
    if (lt == std::string_view::npos) break;
    i = lt + 1;
    if (html.substr(lt, 4) == "<!--") {
      const std::size_t end = html.find("-->", lt + 4);
      i = end == std::string_view::npos ? n : end + 3;
      continue;
    }
    const bool closing = i < n && html[i] == '/';
    if (closing) ++i;
    if (i >= n || !text::is_ascii_alpha(static_cast<unsigned char>(html[i]))) continue;
    std::string name = name_at(i);
    // The rest of the tag, quoted attribute values included; each run of
    // characters after white space outside quotes starts an attribute.
    char quote = 0;
    bool self_closing = false, space = false;
    std::size_t attrs = 0;
    for (; i < n; ++i) {
      const char c = html[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        self_closing = html[i - 1] == '/';
        ++i;
        break;
      } else if (text::is_ascii_space(static_cast<unsigned char>(c))) {
        space = true;
      } else {
        if (space && c != '=' && c != '/') ++attrs;
        space = false;
      }
    }
    shape.most_attrs = std::max(shape.most_attrs, attrs);
    if (closing) {
      if (!never_nests(name)) open.close(name);
      continue;
    }
    if (raw_text(name)) {
      i = find_end_tag(html, i, name);
      continue;
    }
    if (self_closing || never_nests(name)) continue;
    open.open(std::move(name));
    shape.deepest = std::max(shape.deepest, open.depth());
  }
  return shape;
}

// The document as valid UTF-8 without a byte-order mark, whatever it
// declares: UTF-16 and UTF-32 are decoded, and bad bytes become U+FFFD the way
// every other reader replaces them (counted in `replaced`).
std::string_view as_utf8(std::string_view bytes, std::string& repaired, std::size_t& replaced) {
  replaced = 0;
  const text::Sniffed sniffed = text::sniff(bytes);
  if (sniffed.encoding == text::Encoding::kUtf8 && text::utf8_error(bytes.substr(sniffed.mark)).empty())
    return bytes.substr(sniffed.mark);
  repaired = text::to_utf8(bytes, &replaced);
  return repaired;
}

// The parse was ended by a stop or the file's deadline.
struct ReadingStopped {};

// The parser's memory: one arena per document, given back all at once. The
// parser makes a small allocation for nearly every character run, tag and
// attribute, and malloc and free were a fifth of its time.
class Arena {
 public:
  ~Arena() { release(); }

  // Polled every so many allocations while the parser runs; once it says
  // stop, the parse ends by ReadingStopped thrown from here. Everything the
  // parser holds is in the arena, so nothing is lost on the way out.
  void watch(const ReadContext* ctx) {
    ctx_ = ctx;
    takes_ = 0;
  }

  void* take(std::size_t size) {
    if (ctx_ && (++takes_ & 0xFFFF) == 0 && ctx_->stopped()) throw ReadingStopped{};
    size = (size + 15) & ~std::size_t{15};
    if (used_ + size > cap_) grow(size);
    void* p = chunks_.back() + used_;
    used_ += size;
    return p;
  }

  // Frees all but the first chunk, which the next document reuses.
  void reset() {
    while (chunks_.size() > 1) {
      std::free(chunks_.back());
      chunks_.pop_back();
    }
    used_ = 0;
    cap_ = chunks_.empty() ? 0 : FIRST_CHUNK;
  }

  void release() {
    for (char* c : chunks_) std::free(c);
    chunks_.clear();
    used_ = cap_ = 0;
  }

  static void* allocate(void* arena, std::size_t size) { return static_cast<Arena*>(arena)->take(size); }
  static void deallocate(void*, void*) {}

 private:
  static constexpr std::size_t FIRST_CHUNK = 1 << 20;

  void grow(std::size_t size) {
    // Chunks double, so a large document needs few of them.
    const std::size_t want = std::max(size, chunks_.empty() ? FIRST_CHUNK : std::min(cap_ * 2, std::size_t{64} << 20));
    char* c = static_cast<char*>(std::malloc(want));
    if (!c) throw std::bad_alloc();
    chunks_.push_back(c);
    used_ = 0;
    cap_ = want;
  }

  std::vector<char*> chunks_;
  std::size_t used_ = 0, cap_ = 0;
  const ReadContext* ctx_ = nullptr;
  std::size_t takes_ = 0;
};

// The document's text pieces, each on a line of its own, and its tables.
struct HtmlText {
  std::u32string text;
  std::vector<scan::Table> tables;
};

HtmlText html_text(const Source& source, const ReadContext& ctx, std::size_t& replaced) {
  struct Bytes {};
  std::string& bytes = text::per_thread<Bytes, std::string>();
  std::string repaired;
  const std::string_view html = as_utf8(source.read_into(bytes), repaired, replaced);
  const TagShape shape = tag_shape(html, NESTING_LIMIT, ATTRIBUTE_LIMIT);
  if (shape.deepest > NESTING_LIMIT)
    throw core::ReadError("the HTML nests its elements more than " + std::to_string(NESTING_LIMIT) +
                          " deep, which no record does; it was not read");
  if (shape.most_attrs > ATTRIBUTE_LIMIT)
    throw core::ReadError("the HTML gives one element more than " + std::to_string(ATTRIBUTE_LIMIT) +
                          " attributes, which no record does; it was not read");
  Arena& arena = text::per_thread<Arena, Arena>();
  arena.watch(&ctx);
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = Arena::allocate;
  options.deallocator = Arena::deallocate;
  options.userdata = &arena;
  options.max_errors = 0;  // parse errors are not reported, so not kept
  HtmlText out;
  try {
    const GumboOutput* parsed = gumbo_parse_with_options(&options, html.data(), html.size());
    if (!parsed) throw core::ReadError("the HTML parser gave no document");
    TextPlaces places;
    out.text = text_pieces(*parsed, places);
    out.tables = html_tables(*parsed, places, out.text);
  } catch (...) {
    arena.watch(nullptr);
    arena.reset();
    throw;
  }
  arena.watch(nullptr);
  // The whole tree goes with the arena, without a walk to free it.
  arena.reset();
  return out;
}

// The line of `lines` (views into one text) that holds code point `at`.
std::size_t line_at(const scan::Lines& lines, const char32_t* base, std::size_t at) {
  const auto it = std::upper_bound(lines.begin(), lines.end(), at, [&](std::size_t a, std::u32string_view l) {
    return a < static_cast<std::size_t>(l.data() - base);
  });
  return it == lines.begin() ? 0 : static_cast<std::size_t>(it - lines.begin()) - 1;
}

// A printout's problem tables read by their columns: each row an entry at
// its name's line, dated by its date column, which also dates the row's
// other lines (a code column's code); the lines of those tables (their
// headings too) are the reader's, not the line passes'.
struct TableReading {
  std::vector<ListedEntry> entries;
  scan::Lines free_text;
  std::vector<std::string> dates;
};

TableReading read_tables(const HtmlText& html, const scan::Lines& lines) {
  TableReading out;
  out.free_text = lines;
  out.dates.resize(lines.size());
  const char32_t* base = html.text.data();
  const auto line_of = [&](std::size_t at) { return line_at(lines, base, at); };
  for (const scan::Table& table : html.tables) {
    const std::vector<scan::ProblemRow> rows = scan::problem_rows(table);
    if (rows.empty()) continue;
    for (const std::optional<std::size_t>& at : table.header_at)
      if (at) out.free_text[line_of(*at)] = {};
    for (const scan::ProblemRow& row : rows) {
      for (const scan::TableCell& c : table.rows[row.row])
        if (c.at) {
          out.free_text[line_of(*c.at)] = {};
          out.dates[line_of(*c.at)] = row.date;
        }
      const std::size_t line = line_of(row.at);
      ListedEntry e;
      e.loc = {core::LocKind::kLine, static_cast<int>(line) + 1};
      if (const auto at = scan::place_of(lines[line], row.name)) e.span = core::Span{at->first, at->second, 0};
      e.name = text::encode(row.name);
      e.code = row.code;
      e.sys = row.code.empty() ? core::System::kNamed : row.sys;
      e.date = row.date;
      out.entries.push_back(std::move(e));
    }
  }
  return out;
}

void read_html_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink) {
  std::size_t replaced = 0;
  HtmlText html;
  try {
    html = html_text(source, ctx, replaced);
  } catch (const ReadingStopped&) {
    sink.stopped();
    return;
  }
  if (replaced) sink.note({core::NoteKind::kUndecodable, {}, replaced, {}});
  const scan::Lines lines = text::split_lines(html.text);
  TableReading tables = read_tables(html, lines);
  if (tables.entries.empty()) {
    sink.lines({.lines = lines});
    return;
  }
  sink.lines({.lines = lines, .free_text = &tables.free_text, .dates = tables.dates});
  for (ListedEntry& e : tables.entries) sink.entry(std::move(e));
}

constexpr std::string_view EXTENSIONS[] = {".htm", ".html"};
constexpr std::string_view MEDIA_TYPES[] = {"text/html", "application/xhtml+xml"};

}  // namespace

extern const Format HTML_FORMAT{"HTML", EXTENSIONS, MEDIA_TYPES, nullptr, read_html_blocks, EvidenceForm::kBlocks};

}  // namespace icd::readers
