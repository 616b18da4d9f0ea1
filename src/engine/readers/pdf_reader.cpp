// PDF: page by page, each page a block labelled by its number; pages whose
// words are in a picture are read by OCR. The text layers are read and
// scanned first, on as many cores as are free (each page is a scope of its
// own, so pages scanned apart give the rows of a reading one at a time);
// then the pages are taken in order, scanned pages with their OCR text.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "core/content_hash.h"
#include "core/errors.h"
#include "core/system.h"
#include "readers/files_inside.h"
#include "readers/format.h"
#include "readers/handlers.h"
#include "readers/ocr_dispatch.h"
#include "readers/ocr_page.h"
#include "readers/ocr_pool.h"
#include "readers/pdf_document.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

constexpr std::size_t THIN_TEXT_CHARS = 300;
constexpr double THIN_IMAGE_COVER = 0.5;
// Pages a helper is worth its own copy of the document for.
constexpr int PAGES_PER_HELPER = 48;
// Pages of a large file between two progress lines of its text layers.
constexpr int LAYER_STEP = 1000;

// The page's words are in a picture: a picture and no text layer, or a thin
// text layer over a picture covering half the page or more.
bool needs_ocr(const PageLayer& layer) {
  if (!layer.has_images) return false;
  if (layer.trimmed_chars == 0) return true;
  return layer.trimmed_chars < THIN_TEXT_CHARS && layer.cover >= THIN_IMAGE_COVER;
}

// How long OCR of `pages` pages should take on the run's workers, from the
// time pages have taken so far.
std::string ocr_estimate(int pages, int workers, double seconds_per_page) {
  workers = std::min(workers, std::max(pages, 1));
  return "about " + core::duration_text(ocr_seconds(pages, workers, seconds_per_page)) + " with " +
         std::to_string(workers) + " OCR worker(s)";
}

// One page after the first pass: its findings when its text layer holds its
// words, or the layer kept for OCR, or why it could not be read.
struct Page {
  std::atomic<bool> done{false};
  std::optional<std::string> unread;
  std::string damage;  // why part of it could not be read
  bool scanned = false;
  std::string layer;                          // a scanned page's own thin text layer
  std::unique_ptr<ScannedPage> scanned_text;  // a text page, scanned
};

// The first pass over the pages a helper takes from the shared counter.
class FirstPass {
 public:
  // `keep_text`: text layers are kept for a reading of the whole document, not scanned page by page.
  FirstPass(const Source& source, const std::string& name, BlockSink& sink, const ReadContext& ctx, int count,
            bool keep_text)
      : source_(source),
        name_(name),
        sink_(sink),
        ctx_(ctx),
        pages_(static_cast<std::size_t>(count)),
        keep_text_(keep_text) {}

  std::vector<Page>& pages() { return pages_; }

  // Takes pages until none are left (or a stop comes), reading them from `doc`.
  void help(PdfDocument& doc) {
    for (int i = next_++; i < static_cast<int>(pages_.size()) && !ctx_.stopped(); i = next_++) {
      read_page(doc, i);
      const int done = ++done_;
      if (pages_.size() > static_cast<std::size_t>(LAYER_STEP) && done % LAYER_STEP == 0)
        ctx_.emit("   " + name_ + ": text of " + std::to_string(done) + " of " + std::to_string(pages_.size()) +
                  " pages read");
    }
  }

  // Helpers on the cores that are free, each with a copy of the document of
  // its own (MuPDF's documents are one thread's at a time); this thread helps
  // with the document it has.
  void run(PdfDocument& doc) {
    std::vector<std::thread> helpers;
    const int wanted = static_cast<int>(pages_.size()) / PAGES_PER_HELPER;
    for (int h = 1; h < wanted && ctx_.spare && ctx_.spare->try_acquire(); ++h)
      helpers.emplace_back([this] {
        try {
          PdfDocument copy(source_, [this] { return ctx_.stopped(); });
          help(copy);
        } catch (const std::exception&) {
          // The pages it did not take are taken by the others.
        }
        ctx_.spare->release();
      });
    help(doc);
    for (auto& t : helpers) t.join();
  }

 private:
  void read_page(PdfDocument& doc, int i) {
    Page& page = pages_[i];
    try {
      PageLayer layer = doc.layer(i);
      page.damage = std::move(layer.damage);
      if (needs_ocr(layer)) {
        page.scanned = true;
        page.layer = std::move(layer.text);
      } else if (keep_text_) {
        page.layer = std::move(layer.text);
      } else {
        page.scanned_text = sink_.scan_apart(text::decode_lenient_keep_bom(layer.text), {core::LocKind::kPage, i + 1});
      }
    } catch (const core::ReadError& e) {
      // A page a stop cut short is not read, not unreadable.
      if (ctx_.stopped()) return;
      page.unread = e.reason();
    }
    page.done = true;
  }

  const Source& source_;
  const std::string& name_;
  BlockSink& sink_;
  const ReadContext& ctx_;
  std::vector<Page> pages_;
  bool keep_text_;
  std::atomic<int> next_{0}, done_{0};
};

// A note of `kind` for page index `i`. A run of such pages is one note, with
// the first one's reason: a page tree that claims a million pages costs one
// line, not a million.
void note_page(std::vector<core::FileNote>& notes, core::NoteKind kind, int i, const std::string& reason) {
  core::FileNote* last = notes.empty() ? nullptr : &notes.back();
  if (last && last->kind == kind && last->where.n + static_cast<int>(std::max<std::size_t>(last->count, 1)) == i + 1)
    last->count = std::max<std::size_t>(last->count, 1) + 1;
  else
    notes.push_back({kind, {core::LocKind::kPage, i + 1}, 0, reason});
}

// A VA Blue Button report saved as PDF, told by the banner on its first page's text layer.
bool is_blue_button_pdf(PdfDocument& doc) {
  if (doc.page_count() == 0) return false;
  try {
    return is_blue_button(doc.layer(0).text);
  } catch (const core::ReadError&) {
    return false;  // the first pass says why the page cannot be read
  }
}

// The Blue Button reading of the pages whose text layers hold their words;
// scanned pages are left to OCR as in any PDF.
void read_blue_button_layers(std::vector<Page>& read, BlockSink& sink) {
  std::vector<LayerPage> layers;
  for (std::size_t i = 0; i < read.size(); ++i)
    if (read[i].done && !read[i].unread && !read[i].scanned)
      layers.push_back({static_cast<int>(i) + 1, std::exchange(read[i].layer, {})});
  read_blue_button_pages(layers, sink);
}

// What the page loop remembers of pages the OCR engine could not read.
struct OcrFailures {
  int count = 0;
  std::string first_reason;
};

}  // namespace

void read_pdf_blocks(const Source& source, const ReadContext& ctx, BlockSink& sink) {
  sink.set_grain(core::Grain::kPage);
  // The text layers have a time of their own, whatever OCR later takes.
  ReadContext text_ctx = ctx;
  text_ctx.deadline = std::min(ctx.deadline, std::chrono::steady_clock::now() + std::chrono::seconds(PDF_TEXT_SECONDS));
  PdfDocument doc(source, [&text_ctx] { return text_ctx.stopped(); });
  const std::string name = core::sys::file_name(source.name());
  const int pages = doc.page_count();
  const bool blue_button = is_blue_button_pdf(doc);
  FirstPass first(source, name, sink, text_ctx, pages, blue_button);
  first.run(doc);
  std::vector<Page>& read = first.pages();
  if (!ctx.stopped() && text_ctx.timed_out())
    for (Page& page : read)
      if (!page.done) {
        page.unread = "the " + std::to_string(PDF_TEXT_SECONDS) + " seconds for reading the file's text ran out";
        page.done = true;
      }
  if (blue_button) read_blue_button_layers(read, sink);

  std::vector<int> scanned;
  std::vector<core::FileNote> notes;
  for (int i = 0; i < pages; ++i) {
    if (read[i].unread) note_page(notes, core::NoteKind::kPageUnread, i, *read[i].unread);
    if (!read[i].unread && !read[i].damage.empty())
      note_page(notes, core::NoteKind::kPagePartUnread, i, read[i].damage);
    if (read[i].scanned) scanned.push_back(i);
  }
  for (core::FileNote& n : notes) sink.note(std::move(n));
  const int count = static_cast<int>(scanned.size());
  // The run's workers, or workers of this file's own when it has none.
  std::unique_ptr<OcrPool> own_pool;
  OcrPool* pool = ctx.ocr_pool;
  if (count && ctx.ocr && !pool) pool = (own_pool = std::make_unique<OcrPool>(ctx.ocr_workers)).get();
  if (count && ctx.ocr) {
    ctx.ocr_planned(count, name);
    ctx.emit("   " + name + ": " + std::to_string(count) + " scanned page(s) to read by OCR, " +
             ocr_estimate(count, ctx.ocr_workers, pool->seconds_per_page()) + ". " + ctx.stop_hint() +
             " ends the run early and keeps what was found.");
  }
  const std::string digest = count && ctx.ocr && pool->cache() ? (source.in_memory() ? core::sha256_hex(source.bytes())
                                                                                     : core::sha256_file(source.path()))
                                                               : std::string();

  OcrDispatch ocr(source, ctx.ocr ? scanned : std::vector<int>{}, ctx, name, pool, digest);
  OcrFailures failures;
  core::OcrTally tally;
  bool stopped = false;
  int done = 0;  // pages handled, counted from the first; the loop's step counts each
  for (int i = 0; i < pages; ++i, ctx.pages(done = i, pages)) {
    if (!ocr.stop_latched() && ctx.stopped()) ocr.latch_stop();
    // A page the first pass never reached (a stop came) ends the reading.
    if ((ocr.stop_latched() && i > ocr.last_dispatched()) || !read[i].done) {
      stopped = true;
      break;
    }
    ocr.fill();
    Page& page = read[i];
    if (page.unread) continue;
    if (!page.scanned) {
      if (i % 5 == 0 || i == pages - 1)
        ctx.emit("   " + name + ": page " + std::to_string(i + 1) + " of " + std::to_string(pages));
      if (page.scanned_text) sink.add_page(std::move(page.scanned_text));
      continue;
    }
    if (!ctx.ocr) continue;
    CachedPage recognised;
    double seconds = 0;
    try {
      std::optional<OcrPage> text = ocr.take(i);
      if (!text) {  // never sent: a stop came first
        stopped = true;
        break;
      }
      recognised.text = std::move(text->text);
      recognised.words = std::move(text->words);
      recognised.blank = text->blank;
      seconds = text->seconds;
    } catch (const std::exception& e) {
      if (failures.count++ == 0) {
        failures.first_reason = core::plain_failure(e);
        ctx.notice("   " + name + ": scanned pages could not be read by OCR (" + failures.first_reason + ")");
      }
    }
    ++(recognised.blank ? tally.blank : tally.read);
    ctx.ocr_page_done(seconds);
    const ScannedText page_text = scanned_page_text(page.layer, recognised);
    std::string().swap(page.layer);
    if (page_text.text.empty()) continue;
    sink.page({page_text.text, {core::LocKind::kPage, i + 1}, true, page_text.ocr_from, page_text.ink});
  }

  if (stopped) {
    sink.stopped();
    sink.note({core::NoteKind::kStopped, {}, static_cast<std::size_t>(done), {}});
  }
  if (const std::vector<std::string> attached = doc.attachments(); !attached.empty())
    sink.note(files_inside_note(attached));
  // MuPDF repairs a damaged file as it reads it, and silently: say so, first.
  if (doc.repaired()) sink.note({core::NoteKind::kRepaired, {}, 0, {}}, true);
  if (count) {
    if (ctx.ocr) {
      tally.found = count;
      tally.failed = failures.count;
      tally.fail_reason = failures.first_reason;
    } else {
      tally.skipped = count;
    }
  }
  sink.ocr_tally(tally);
}

namespace {

bool is_pdf(std::string_view head) { return head.substr(0, 1024).find("%PDF-") != std::string_view::npos; }

constexpr std::string_view EXTENSIONS[] = {".pdf"};
constexpr std::string_view MEDIA_TYPES[] = {"application/pdf"};

}  // namespace

extern const Format PDF_FORMAT{"PDF", EXTENSIONS, MEDIA_TYPES, is_pdf, read_pdf_blocks, EvidenceForm::kPage, true};

}  // namespace icd::readers
