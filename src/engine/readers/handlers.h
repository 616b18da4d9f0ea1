// The one table of readers: for each kind of document, how it is recognised
// (its extension, and its content where a format is told by it) and how it
// is read into a BlockSink. The run and the evidence both read through it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/file_types.h"
#include "readers/block_sink.h"
#include "readers/reader.h"
#include "readers/source.h"

namespace icd::readers {

// How a finding of the kind is shown again: its block among the blocks the
// reader hands over, or its page drawn.
enum class EvidenceForm : unsigned char { kBlocks, kPage };

using ReadBlocks = void (*)(const Source& source, const ReadContext& ctx, BlockSink& sink);

struct Handler {
  core::FileKind kind;
  std::string_view name;
  // Tells the format from the document's first bytes; none: every document
  // of the kind that no handler before it took.
  bool (*recognises)(std::string_view head);
  ReadBlocks read;
  EvidenceForm evidence;
};

// The handler for a document of `kind` (the first whose content test takes
// it). Reads the head of the source for the content tests.
const Handler& handler_for(core::FileKind kind, const Source& source);

// The kind of document an embedded document's media type names ("application/pdf").
std::optional<core::FileKind> kind_of_media_type(std::string_view media_type);

// Reads `source` as a document of `kind` through its handler.
void read_document(core::FileKind kind, const Source& source, const ReadContext& ctx, BlockSink& sink);

// The readers of each kind, with content tests that recognise a format.
void read_text_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink);
void read_html_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink);
void read_docx_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink);
void read_cda_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink);
void read_pdf_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink);
bool is_blue_button(std::string_view head);
void read_blue_button_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink);

// A page's text layer, by its number.
struct LayerPage {
  int number = 0;
  std::string text;  // UTF-8, one line a line
};
// A Blue Button report saved as PDF: the text layers of its pages (those not
// left to OCR), in page order, read as the text report is, each finding
// placed on its page. The PDF reader hands them over when the first page
// carries the report's banner.
void read_blue_button_pages(std::span<const LayerPage> pages, BlockSink& sink);

}  // namespace icd::readers
