// PDF: page by page, each page a block labelled by its number; pages whose
// words are in a picture are read by OCR.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

#include "core/errors.h"
#include "readers/ocr.h"
#include "readers/ocr_dispatch.h"
#include "readers/pdf_document.h"
#include "readers/reader.h"
#include "scan/file_scan.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

constexpr std::size_t THIN_TEXT_CHARS = 300;
constexpr double THIN_IMAGE_COVER = 0.5;

// The page's words are in a picture: a picture and no text layer, or a thin
// text layer over a picture covering half the page or more.
bool needs_ocr(const PageLayer& layer) {
  if (!layer.has_images) return false;
  if (layer.trimmed_chars == 0) return true;
  return layer.trimmed_chars < THIN_TEXT_CHARS && layer.cover >= THIN_IMAGE_COVER;
}

// How long OCR of `pages` pages should take on the workers there are, from
// the time pages have taken so far.
std::string ocr_estimate(int pages) {
  const int workers = std::min(ocr_workers(), std::max(pages, 1));
  const int rounds = (pages + workers - 1) / workers;
  return "about " + core::duration_text(rounds * ocr_seconds_per_page()) + " with " + std::to_string(workers) +
         " OCR worker(s)";
}

// A scanned page's text: its own thin text layer, then what OCR read, both
// ends trimmed. `ocr_from` is where the OCR text begins.
std::u32string scanned_page_text(std::string_view layer, std::string_view ocr_text, std::size_t& ocr_from) {
  std::u32string page(text::trim_right(text::decode_lenient_keep_bom(layer)));
  page += U'\n';
  ocr_from = page.size();
  text::decode_append(ocr_text, page);
  const std::u32string_view whole = page;
  const std::u32string_view t = text::trim(whole);
  const std::size_t lead = static_cast<std::size_t>(t.data() - whole.data());
  ocr_from = ocr_from > lead ? ocr_from - lead : 0;
  return std::u32string(t);
}

// Pages of a large file between two lines of the pre-pass's progress.
constexpr int PREPASS_STEP = 1000;

// The pre-pass: every page's text layer, read once and kept for the page
// loop. A page that cannot be read is skipped with a note; the others keep
// their findings.
struct Layers {
  std::vector<PageLayer> pages;
  std::vector<bool> unread;
  std::vector<int> scanned;  // pages whose words are in a picture
};

Layers read_layers(PdfDocument& doc, const std::string& name, const ReadContext& ctx, core::FileEntry& out) {
  const int count = doc.page_count();
  Layers l;
  l.pages.resize(static_cast<std::size_t>(count));
  l.unread.resize(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    if (count > PREPASS_STEP && i > 0 && i % PREPASS_STEP == 0)
      ctx.emit("   " + name + ": text of " + std::to_string(i) + " of " + std::to_string(count) + " pages read");
    try {
      l.pages[i] = doc.layer(i);
    } catch (const core::ReadError& e) {
      l.unread[i] = true;
      std::string reason = e.what();
      const std::string prefix = "cannot read page " + std::to_string(i + 1) + ": ";
      if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
      out.notes.push_back({core::NoteKind::kPageUnread, {core::LocKind::kPage, i + 1}, 0, reason});
      continue;
    }
    if (needs_ocr(l.pages[i])) l.scanned.push_back(i);
  }
  return l;
}

// What the page loop remembers of pages the OCR engine could not read.
struct OcrFailures {
  int count = 0;
  std::string first_reason;
};

}  // namespace

void read_pdf(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out) {
  out.grain = core::Grain::kPage;
  PdfDocument doc(path);
  const std::string name = std::filesystem::path(path).filename().string();
  const int pages = doc.page_count();
  Layers read = read_layers(doc, name, ctx, out);
  std::vector<PageLayer>& layers = read.pages;
  const std::vector<int>& scanned = read.scanned;
  const int count = static_cast<int>(scanned.size());
  if (count && ctx.ocr) {
    ctx.ocr_planned(count);
    ctx.emit("   " + name + ": " + std::to_string(count) + " scanned page(s) to read by OCR, " + ocr_estimate(count) +
             ". " + ctx.stop_hint() + " ends the run early and keeps what was found.");
  }

  OcrDispatch ocr(doc, ctx.ocr ? scanned : std::vector<int>{}, ctx, name);
  OcrFailures failures;
  scan::FileScan scan(codes, out);
  int done = 0;  // pages handled, counted from the first; the loop's step counts each
  for (int i = 0; i < pages; ++i, ctx.pages(done = i, pages)) {
    if (!ocr.stop_latched() && ctx.stopped()) ocr.latch_stop();
    if (ocr.stop_latched() && i > ocr.last_dispatched()) {
      out.stopped = true;
      break;
    }
    ocr.fill();
    if (read.unread[i]) continue;
    const bool scanned_page = needs_ocr(layers[i]);
    std::u32string page_text;
    std::size_t ocr_from = std::u32string::npos;
    if (scanned_page) {
      if (!ctx.ocr) continue;
      std::string ocr_text;
      double seconds = 0;
      try {
        const std::optional<std::string> text = ocr.take(i, seconds);
        if (!text) {  // never dispatched: a stop came first
          out.stopped = true;
          break;
        }
        ocr_text = *text;
      } catch (const std::exception& e) {
        if (failures.count++ == 0) {
          failures.first_reason = e.what();
          ctx.notice("   " + name + ": scanned pages could not be read by OCR (" + failures.first_reason + ")");
        }
      }
      ++out.ocr.read;
      ctx.ocr_page_done(seconds);
      page_text = scanned_page_text(layers[i].text, ocr_text, ocr_from);
      if (page_text.empty()) continue;
    } else {
      if (i % 5 == 0 || i == pages - 1)
        ctx.emit("   " + name + ": page " + std::to_string(i + 1) + " of " + std::to_string(pages));
      page_text = text::decode_lenient_keep_bom(layers[i].text);
    }
    std::string().swap(layers[i].text);
    const core::PageStamp stamp = scan.page(page_text, {core::LocKind::kPage, i + 1}, scanned_page, ocr_from);
    if (!stamp.empty()) out.pages[i + 1] = stamp;
  }

  if (out.stopped) out.notes.push_back({core::NoteKind::kStopped, {}, static_cast<std::size_t>(done), {}});
  // MuPDF repairs a damaged file as it reads it, and silently: say so.
  if (doc.repaired()) out.notes.insert(out.notes.begin(), {core::NoteKind::kRepaired, {}, 0, {}});
  if (count) {
    if (ctx.ocr) {
      out.ocr.found = count;
      out.ocr.failed = failures.count;
      out.ocr.fail_reason = failures.first_reason;
    } else {
      out.ocr.skipped = count;
    }
  }
}

}  // namespace icd::readers
