/*
 * Collects a parsed document's tables in one walk that carries the latest heading along, so that a
 * table without a caption takes the heading before it. Each table is split into rows and cells,
 * and each cell gets its words and the place of the first of them in the joined text. The places
 * come from a map filled while that text was built, so the map, the text and the parse tree must
 * belong to the same document. The tables own their strings and keep no pointer into the tree.
 */
#include "readers/html_tables.h"

#include <string>

#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

// Gumbo keeps a node's data in a union, so the type must be checked before its children are read;
// text and comment nodes have none and give null.
const GumboVector* children_of(const GumboNode* n) {
  if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) return &n->v.element.children;
  if (n->type == GUMBO_NODE_DOCUMENT) return &n->v.document.children;
  return nullptr;
}

bool is_tag(const GumboNode* n, GumboTag tag) { return n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == tag; }

bool is_heading(const GumboNode* n) {
  if (n->type != GUMBO_NODE_ELEMENT) return false;
  const GumboTag t = n->v.element.tag;
  return t == GUMBO_TAG_H1 || t == GUMBO_TAG_H2 || t == GUMBO_TAG_H3 || t == GUMBO_TAG_H4 || t == GUMBO_TAG_H5 ||
         t == GUMBO_TAG_H6;
}

// A node's words, white space collapsed, and where the first of them stands
// in the document's text. A table inside it is left to itself.
scan::TableCell words_of(const GumboNode* node, const TextPlaces& places, std::u32string_view text) {
  scan::TableCell cell;
  // An explicit stack, so deep markup cannot exhaust the call stack.
  std::vector<const GumboNode*> stack{node};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_CDATA) {
      const std::u32string piece = text::decode_lenient_keep_bom(n->v.text.text);
      const std::u32string_view words = text::trim(piece);
      if (words.empty()) continue;
      // The place is set once, by the first piece with words that is in the map; a cell without
      // such a piece keeps no place, and callers must test for that.
      if (!cell.at)
        if (const auto it = places.find(n); it != places.end()) {
          // Where its first word stands: past the white space before it.
          std::size_t at = it->second;
          while (at < text.size() && text::is_space(text[at])) ++at;
          cell.at = at;
        }
      // Pieces from different nodes are parted by one space. Each piece is trimmed first, so no
      // space doubles here or is left at the end.
      if (!cell.text.empty()) cell.text.push_back(U' ');
      for (char32_t c : words) {
        if (text::is_space(c)) {
          if (!cell.text.empty() && cell.text.back() != U' ') cell.text.push_back(U' ');
        } else {
          cell.text.push_back(c);
        }
      }
      continue;
    }
    // The node asked about may itself be a table; only tables below it are skipped, since
    // html_tables lists those separately.
    if (n != node && is_tag(n, GUMBO_TAG_TABLE)) continue;
    // Pushed last to first, so that they are popped in document order.
    if (const GumboVector* kids = children_of(n))
      for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
  }
  return cell;
}

// The table's rows, in order: those of its head, body and foot, and its own.
std::vector<const GumboNode*> rows_of(const GumboNode* table) {
  std::vector<const GumboNode*> rows;
  const GumboVector& kids = table->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i) {
    const auto* k = static_cast<const GumboNode*>(kids.data[i]);
    if (is_tag(k, GUMBO_TAG_TR)) rows.push_back(k);
    // Looks only one level into these sections, which keeps the rows of a table nested in a cell
    // out of this one.
    if (is_tag(k, GUMBO_TAG_THEAD) || is_tag(k, GUMBO_TAG_TBODY) || is_tag(k, GUMBO_TAG_TFOOT)) {
      const GumboVector& inner = k->v.element.children;
      for (unsigned j = 0; j < inner.length; ++j)
        if (is_tag(static_cast<const GumboNode*>(inner.data[j]), GUMBO_TAG_TR))
          rows.push_back(static_cast<const GumboNode*>(inner.data[j]));
    }
  }
  return rows;
}

scan::Table table_of(const GumboNode* table, const std::u32string& heading, const TextPlaces& places,
                     std::u32string_view text) {
  scan::Table t;
  t.title = heading;
  const GumboVector& kids = table->v.element.children;
  for (unsigned i = 0; i < kids.length; ++i)
    if (is_tag(static_cast<const GumboNode*>(kids.data[i]), GUMBO_TAG_CAPTION))
      t.title = words_of(static_cast<const GumboNode*>(kids.data[i]), places, text).text;
  bool first = true;
  for (const GumboNode* tr : rows_of(table)) {
    std::vector<scan::TableCell> cells;
    bool all_heads = true;
    const GumboVector& tds = tr->v.element.children;
    for (unsigned i = 0; i < tds.length; ++i) {
      const auto* td = static_cast<const GumboNode*>(tds.data[i]);
      if (!is_tag(td, GUMBO_TAG_TD) && !is_tag(td, GUMBO_TAG_TH)) continue;
      all_heads = all_heads && is_tag(td, GUMBO_TAG_TH);
      cells.push_back(words_of(td, places, text));
    }
    // A row without cells does not use up `first`, so the row after it can still give the
    // headings.
    if (cells.empty()) continue;
    const bool in_head = tr->parent && is_tag(tr->parent, GUMBO_TAG_THEAD);
    // Only the first row with cells can be the headings; a second row in the table's head goes to
    // the other rows. `header` and `header_at` grow together, so one index serves both.
    if (first && (all_heads || in_head)) {
      for (scan::TableCell& c : cells) {
        t.header.push_back(std::move(c.text));
        t.header_at.push_back(c.at);
      }
    } else {
      t.rows.push_back(std::move(cells));
    }
    first = false;
  }
  return t;
}

}  // namespace

std::vector<scan::Table> html_tables(const GumboOutput& doc, const TextPlaces& places, std::u32string_view text) {
  std::vector<scan::Table> out;
  std::u32string heading;
  std::vector<const GumboNode*> stack{doc.document};
  while (!stack.empty()) {
    const GumboNode* n = stack.back();
    stack.pop_back();
    if (is_heading(n)) {
      // Replaces the heading whatever its level: after an h1 "Record" and an h3 "Problems", a
      // table is titled "Problems".
      heading = words_of(n, places, text).text;
      continue;
    }
    // The walk goes on into the table, so a nested one is listed after the table that holds it.
    if (is_tag(n, GUMBO_TAG_TABLE)) out.push_back(table_of(n, heading, places, text));
    if (const GumboVector* kids = children_of(n))
      for (unsigned i = kids->length; i > 0; --i) stack.push_back(static_cast<const GumboNode*>(kids->data[i - 1]));
  }
  return out;
}

}  // namespace icd::readers
