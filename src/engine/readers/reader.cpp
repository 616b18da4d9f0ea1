/*
 * Picks the reader for a document and runs it. The per-format functions and read_file all go
 * through read_through_table, which builds a ScanSink over the caller's entry and passes it to
 * read_document; that asks handler_for for a table row and calls its read function.
 * kind_of_media_type stands apart: it turns a media type into the kind these calls take.
 */
#include "readers/reader.h"

#include <array>

#include "readers/handlers.h"
#include "readers/scan_sink.h"

namespace icd::readers {
namespace {

// In order of preference within a kind: a handler with a content test comes
// before the plain reader of its kind.
constexpr std::array<Handler, 6> HANDLERS = {{
    {core::FileKind::kPdf, "PDF", nullptr, read_pdf_blocks, EvidenceForm::kPage},
    {core::FileKind::kDocx, "Word", nullptr, read_docx_blocks, EvidenceForm::kBlocks},
    {core::FileKind::kText, "VA Blue Button report", is_blue_button, read_blue_button_blocks, EvidenceForm::kBlocks},
    {core::FileKind::kText, "text", nullptr, read_text_blocks, EvidenceForm::kBlocks},
    {core::FileKind::kHtml, "HTML", nullptr, read_html_blocks, EvidenceForm::kBlocks},
    {core::FileKind::kXml, "clinical XML", nullptr, read_cda_blocks, EvidenceForm::kBlocks},
}};

// Bytes the content tests look at.
constexpr std::size_t HEAD_BYTES = 4096;

struct MediaType {
  std::string_view type;
  core::FileKind kind;
};
// Types must be written in lower case here: the lookup folds only the caller's string, so an entry
// with a capital would never match.
constexpr std::array<MediaType, 8> MEDIA_TYPES = {{
    {"application/pdf", core::FileKind::kPdf},
    {"text/plain", core::FileKind::kText},
    {"text/html", core::FileKind::kHtml},
    {"application/xhtml+xml", core::FileKind::kHtml},
    {"text/xml", core::FileKind::kXml},
    {"application/xml", core::FileKind::kXml},
    {"application/hl7-cda+xml", core::FileKind::kXml},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", core::FileKind::kDocx},
}};

// The sink keeps references to `codes` and `out`, and its stop callback one to `ctx`; all three
// belong to the caller and outlive this call. Findings are added to `out` as the reader goes.
void read_through_table(core::FileKind kind, const std::string& path, const core::CodeList& codes,
                        const ReadContext& ctx, core::FileEntry& out) {
  ScanSink sink(codes, out, ctx.wide_headings, ctx.icd9, [&ctx] { return ctx.stopped(); });
  read_document(kind, Source::file(path), ctx, sink);
}

}  // namespace

// The first row of the right kind wins, either for having no content test or for passing it. For
// kText the Blue Button test therefore runs before the plain text row, which would otherwise take
// every text file.
const Handler& handler_for(core::FileKind kind, const Source& source) {
  std::optional<std::string> head;
  for (const Handler& h : HANDLERS) {
    if (h.kind != kind) continue;
    if (!h.recognises) return h;
    // Read only once a content test needs it, and then kept for later tests. A head that cannot be
    // had is tested as empty text.
    if (!head) head = source.head(HEAD_BYTES).value_or(std::string());
    if (h.recognises(*head)) return h;
  }
  return HANDLERS[0];  // every kind has a plain reader; never reached
}

std::optional<core::FileKind> kind_of_media_type(std::string_view media_type) {
  // Parameters ("text/plain; charset=utf-8") do not change the kind.
  const auto semicolon = media_type.find(';');
  // "Text/HTML ; charset=utf-8" becomes "Text/HTML " here, and the loop below drops the space left
  // before the semicolon. Leading spaces stay and prevent a match.
  if (semicolon != std::string_view::npos) media_type = media_type.substr(0, semicolon);
  while (!media_type.empty() && media_type.back() == ' ') media_type.remove_suffix(1);
  for (const MediaType& m : MEDIA_TYPES) {
    if (m.type.size() != media_type.size()) continue;
    bool same = true;
    // Only A to Z are folded, without the locale: "Text/HTML" matches "text/html". The equal
    // lengths checked above keep m.type[i] in range.
    for (std::size_t i = 0; i < media_type.size() && same; ++i) {
      const char c = media_type[i] >= 'A' && media_type[i] <= 'Z' ? char(media_type[i] + ('a' - 'A')) : media_type[i];
      same = c == m.type[i];
    }
    if (same) return m.kind;
  }
  return std::nullopt;
}

void read_document(core::FileKind kind, const Source& source, const ReadContext& ctx, BlockSink& sink) {
  handler_for(kind, source).read(source, ctx, sink);
}

void read_text(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out) {
  read_through_table(core::FileKind::kText, path, codes, ctx, out);
}
void read_html(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out) {
  read_through_table(core::FileKind::kHtml, path, codes, ctx, out);
}
void read_docx(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out) {
  read_through_table(core::FileKind::kDocx, path, codes, ctx, out);
}
void read_cda(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out) {
  read_through_table(core::FileKind::kXml, path, codes, ctx, out);
}
void read_pdf(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out) {
  read_through_table(core::FileKind::kPdf, path, codes, ctx, out);
}

void read_file(core::FileKind kind, const std::string& path, const core::CodeList& codes, const ReadContext& ctx,
               core::FileEntry& out) {
  read_through_table(kind, path, codes, ctx, out);
}

}  // namespace icd::readers
