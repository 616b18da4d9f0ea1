#include "readers/pdf_document.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>
#include <utility>

#include "core/errors.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {
namespace {

// MuPDF's allocations for one document, counted against a budget; past it an
// allocation fails, and MuPDF first empties its caches, then gives up on the
// page (or the file) with a memory error.
struct Budget {
  std::atomic<std::size_t> used{0};
  std::size_t limit = PDF_MEMORY_BUDGET;
};

constexpr std::size_t HEADER = 16;  // the block's size, keeping malloc's alignment

bool reserve(Budget& b, std::size_t size) {
  if (size > b.limit) return false;
  if (b.used.fetch_add(size) + size <= b.limit) return true;
  b.used.fetch_sub(size);
  return false;
}

void* budget_malloc(void* user, std::size_t size) {
  auto& b = *static_cast<Budget*>(user);
  if (!reserve(b, size)) return nullptr;
  // Zeroed: MuPDF 1.21 leaves the page map of a page tree that claims more
  // pages than it holds partly unwritten, and looked those entries up; left
  // as they came from the heap, they named whatever objects an earlier
  // document had left there.
  auto* block = static_cast<unsigned char*>(std::calloc(1, size + HEADER));
  if (!block) {
    b.used.fetch_sub(size);
    return nullptr;
  }
  std::memcpy(block, &size, sizeof size);
  return block + HEADER;
}

void budget_free(void* user, void* ptr) {
  if (!ptr) return;
  auto* block = static_cast<unsigned char*>(ptr) - HEADER;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  static_cast<Budget*>(user)->used.fetch_sub(size);
  std::free(block);
}

void* budget_realloc(void* user, void* old, std::size_t size) {
  if (!old) return budget_malloc(user, size);
  if (size == 0) {
    budget_free(user, old);
    return nullptr;
  }
  auto& b = *static_cast<Budget*>(user);
  auto* block = static_cast<unsigned char*>(old) - HEADER;
  std::size_t was;
  std::memcpy(&was, block, sizeof was);
  if (size > was && !reserve(b, size - was)) return nullptr;
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + HEADER));
  if (!grown) {
    if (size > was) b.used.fetch_sub(size - was);
    return nullptr;
  }
  if (size < was) b.used.fetch_sub(was - size);
  std::memcpy(grown, &size, sizeof size);
  return grown + HEADER;
}

// Sets a cookie's abort flag once its page has run past its time. MuPDF's
// interpreter polls the flag, so a page that would run for minutes ends.
class Watchdog {
 public:
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_);
      quit_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Also ends a page when `stop` says so; set before the first page.
  void stop_when(std::function<bool()> stop) { stop_ = std::move(stop); }

  void arm(fz_cookie* cookie, std::chrono::seconds limit) {
    std::lock_guard<std::mutex> lock(m_);
    if (!thread_.joinable()) thread_ = std::thread([this] { watch(); });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    armed_.push_back({cookie, deadline});
    // Woken only when it would sleep past this deadline: two wake-ups a page
    // cost a long born-digital document a tenth of its time.
    if (deadline < wake_) cv_.notify_all();
  }

  // The watcher is not woken: at its next wake it finds the page gone.
  void disarm(fz_cookie* cookie) {
    std::lock_guard<std::mutex> lock(m_);
    std::erase_if(armed_, [cookie](const Armed& a) { return a.cookie == cookie; });
  }

 private:
  struct Armed {
    fz_cookie* cookie;
    std::chrono::steady_clock::time_point deadline;
  };

  void watch() {
    std::unique_lock<std::mutex> lock(m_);
    while (!quit_) {
      if (armed_.empty()) {
        wake_ = std::chrono::steady_clock::time_point::max();
        cv_.wait(lock);
        continue;
      }
      auto first = armed_.front().deadline;
      for (const Armed& a : armed_) first = std::min(first, a.deadline);
      // A stop is looked for a few times a second while a page is read.
      if (stop_) first = std::min(first, std::chrono::steady_clock::now() + STOP_POLL);
      wake_ = first;
      cv_.wait_until(lock, first);
      const auto now = std::chrono::steady_clock::now();
      const bool stopped = stop_ && stop_();
      for (const Armed& a : armed_)
        if (stopped || now >= a.deadline) a.cookie->abort = 1;
    }
  }

  static constexpr std::chrono::milliseconds STOP_POLL{200};

  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Armed> armed_;
  // When the watcher wakes next (max: not until it is woken).
  std::chrono::steady_clock::time_point wake_ = std::chrono::steady_clock::time_point::max();
  std::function<bool()> stop_;
  bool quit_ = false;
  std::thread thread_;
};

// MuPDF reads a damaged stream up to the damage and says so only in a
// warning ("read error; treating as end of file") after the error that
// caused it; the page's content after that point is lost. Both are kept, so
// that the page can say so.
struct Damage {
  std::string last_error;
  std::string found;  // the first damage since the page began
};

void keep_error(void* user, const char* message) {
  static_cast<Damage*>(user)->last_error.assign(message, std::min<std::size_t>(std::strlen(message), 200));
}

void keep_damage(void* user, const char* message) {
  auto* d = static_cast<Damage*>(user);
  const std::string_view m(message);
  if (!d->found.empty() || m.find("treating as end of file") == std::string_view::npos) return;
  d->found = d->last_error.empty() ? std::string(m.substr(0, 200)) : d->last_error;
}

// MuPDF's error in hand, as `doing` it on page `page` (0: the document).
core::ReadError failure(fz_context* ctx, const std::string& doing, int page = 0) {
  if (fz_caught(ctx) == FZ_ERROR_MEMORY)
    return core::ReadError(doing, page, "it needs more memory than the limit allows", core::ReadFailure::kMemory);
  return core::ReadError(doing, page, fz_caught_message(ctx), core::ReadFailure::kDamaged);
}

// Object numbers (and depths) of form XObjects already searched without
// finding an image: resources shared by many forms are searched once.
using Searched = std::set<std::pair<int, int>>;

// Does a resource dictionary (or a form XObject inside it) name an image?
// Plain C calls, so that MuPDF's longjmp-based errors cross no destructors;
// `searched` lives in the caller's frame.
int resources_have_image(fz_context* ctx, pdf_obj* res, int depth, Searched* searched) {
  if (!res || depth > 8) return 0;
  pdf_obj* xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
  const int n = pdf_dict_len(ctx, xobjects);
  for (int i = 0; i < n; ++i) {
    pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
    pdf_obj* subtype = pdf_dict_get(ctx, x, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) return 1;
    if (!pdf_name_eq(ctx, subtype, PDF_NAME(Form))) continue;
    const int num = pdf_to_num(ctx, x);
    if (num > 0 && searched->count({num, depth})) continue;
    if (pdf_mark_obj(ctx, x) == 0) {
      const int found = resources_have_image(ctx, pdf_dict_get(ctx, x, PDF_NAME(Resources)), depth + 1, searched);
      pdf_unmark_obj(ctx, x);
      if (found) return 1;
      if (num > 0) searched->insert({num, depth});
    }
  }
  return 0;
}

// A device that only notes the pictures a page draws, and the area they
// cover: images, image masks (a scanned page in one bit) and shadings (a mesh
// shading can carry a picture). For pages the text device cannot take with
// their pictures, and pages without text whose pictures it does not keep.
struct PictureProbe {
  fz_device super;
  fz_rect page;
  int found;
  double area;
};

void probe_area(fz_device* dev, fz_rect drawn) {
  auto* probe = reinterpret_cast<PictureProbe*>(dev);
  probe->found = 1;
  const fz_rect r = fz_intersect_rect(drawn, probe->page);
  if (!fz_is_empty_rect(r)) probe->area += static_cast<double>(r.x1 - r.x0) * (r.y1 - r.y0);
}
// A shading is a picture on a page without text; beside text it is a
// background, and covers nothing a scan would.
void probe_shade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float, fz_color_params) {
  reinterpret_cast<PictureProbe*>(dev)->found = 1;
}
void probe_image(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, float, fz_color_params) {
  probe_area(dev, fz_transform_rect(fz_unit_rect, ctm));
}
void probe_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix ctm, fz_colorspace*, const float*, float,
                      fz_color_params) {
  probe_area(dev, fz_transform_rect(fz_unit_rect, ctm));
}

// Whether running the page draws a picture, and the page area the pictures
// cover (overlaps counted twice); a page that fails here draws none.
int draws_picture(fz_context* ctx, fz_page* page, fz_rect bounds, fz_cookie* cookie, double* area) {
  PictureProbe* volatile probe = nullptr;
  volatile int found = 0;
  fz_try(ctx) {
    probe = fz_new_derived_device(ctx, PictureProbe);
    probe->super.fill_shade = probe_shade;
    probe->super.fill_image = probe_image;
    probe->super.fill_image_mask = probe_image_mask;
    probe->page = bounds;
    fz_run_page_contents(ctx, page, &probe->super, fz_identity, cookie);
    fz_close_device(ctx, &probe->super);
    found = probe->found;
    *area = probe->area;
  }
  fz_always(ctx) {
    if (probe) fz_drop_device(ctx, &probe->super);
  }
  fz_catch(ctx) found = 0;
  return found;
}

// The page's text, as the text device takes it with `flags`. Throws MuPDF's
// error.
fz_stext_page* text_of_page(fz_context* ctx, fz_page* page, fz_rect bounds, int flags, fz_cookie* cookie) {
  fz_stext_options opts;
  std::memset(&opts, 0, sizeof opts);
  opts.flags = flags;
  fz_stext_page* volatile stext = nullptr;
  fz_device* volatile dev = nullptr;
  fz_try(ctx) {
    stext = fz_new_stext_page(ctx, bounds);
    dev = fz_new_stext_device(ctx, stext, &opts);
    fz_run_page_contents(ctx, page, dev, fz_identity, cookie);
    fz_close_device(ctx, dev);
    fz_flush_warnings(ctx);  // a repeated warning is held back until flushed
  }
  fz_always(ctx) fz_drop_device(ctx, dev);
  fz_catch(ctx) {
    fz_drop_stext_page(ctx, stext);
    fz_rethrow(ctx);
  }
  return stext;
}

// JPEG 2000 images are decoded by OpenJPEG outside MuPDF's allocator, at
// four bytes a sample, the moment the page is read: their size is checked
// first, from the codestream's own header where it can be found (that is
// the size OpenJPEG allocates), else from the image dictionary.
struct ImageSize {
  long long width = 0, height = 0, components = 1;
  long long samples() const { return width * height * std::max(components, 1LL); }
};

unsigned long long big_endian(const unsigned char* p, int n) {
  unsigned long long v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  return v;
}

// The size a JPEG 2000 codestream's SIZ marker gives, if `head` holds it.
bool codestream_size(const unsigned char* head, std::size_t n, ImageSize* size) {
  for (std::size_t i = 0; i + 40 <= n; ++i) {
    if (head[i] != 0xFF || head[i + 1] != 0x4F || head[i + 2] != 0xFF || head[i + 3] != 0x51) continue;
    const unsigned char* siz = head + i + 4;  // Lsiz, Rsiz, Xsiz, Ysiz, XOsiz, YOsiz, tiles, Csiz
    const unsigned long long x = big_endian(siz + 4, 4), y = big_endian(siz + 8, 4);
    const unsigned long long x0 = big_endian(siz + 12, 4), y0 = big_endian(siz + 16, 4);
    size->width = static_cast<long long>(x > x0 ? x - x0 : 0);
    size->height = static_cast<long long>(y > y0 ? y - y0 : 0);
    size->components = static_cast<long long>(big_endian(siz + 36, 2));
    return true;
  }
  return false;
}

int is_jpx(fz_context* ctx, pdf_obj* image) {
  pdf_obj* filter = pdf_dict_get(ctx, image, PDF_NAME(Filter));
  if (pdf_name_eq(ctx, filter, PDF_NAME(JPXDecode))) return 1;
  const int n = pdf_array_len(ctx, filter);
  for (int i = 0; i < n; ++i)
    if (pdf_name_eq(ctx, pdf_array_get(ctx, filter, i), PDF_NAME(JPXDecode))) return 1;
  return 0;
}

ImageSize jpx_size(fz_context* ctx, pdf_obj* image) {
  ImageSize size{pdf_dict_get_int(ctx, image, PDF_NAME(Width)), pdf_dict_get_int(ctx, image, PDF_NAME(Height)), 1};
  unsigned char head[4096];
  fz_stream* volatile stm = nullptr;
  volatile std::size_t got = 0;
  fz_try(ctx) {
    stm = pdf_open_stream(ctx, image);
    got = fz_read(ctx, stm, head, sizeof head);
  }
  fz_always(ctx) fz_drop_stream(ctx, stm);
  fz_catch(ctx) got = 0;
  ImageSize coded;
  if (codestream_size(head, got, &coded)) return coded;
  return size;
}

// The kind an image too large to decode is given instead of /Image.
constexpr const char* REFUSED_IMAGE = "TooLarge";

// Object numbers of forms, patterns and appearance streams already walked.
using Walked = std::set<int>;

// Takes out of the page, for as long as the document is open, every JPEG
// 2000 image too large to decode within the limit, reachable from a resource
// dictionary (through forms and patterns); the first one's size goes to
// `refused`. Plain C calls, as resources_have_image.
void refuse_large_jpx(fz_context* ctx, pdf_obj* res, int depth, Walked* walked, ImageSize* refused) {
  if (!res || depth > 32) return;
  for (pdf_obj* kind : {PDF_NAME(XObject), PDF_NAME(Pattern)}) {
    pdf_obj* dict = pdf_dict_get(ctx, res, kind);
    const int n = pdf_dict_len(ctx, dict);
    for (int i = 0; i < n; ++i) {
      pdf_obj* x = pdf_dict_get_val(ctx, dict, i);
      pdf_obj* subtype = pdf_dict_get(ctx, x, PDF_NAME(Subtype));
      // Taken out already, by an earlier reading of this page or another.
      if (pdf_is_name(ctx, subtype) && std::strcmp(pdf_to_name(ctx, subtype), REFUSED_IMAGE) == 0) {
        if (refused->width == 0) *refused = jpx_size(ctx, x);
        continue;
      }
      if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
        if (!is_jpx(ctx, x)) continue;
        const ImageSize size = jpx_size(ctx, x);
        if (size.samples() <= static_cast<long long>(JPX_MAX_SAMPLES)) continue;
        // The interpreter passes over an XObject of a kind it does not know.
        pdf_dict_put_name(ctx, x, PDF_NAME(Subtype), REFUSED_IMAGE);
        if (refused->width == 0) *refused = size;
        continue;
      }
      const int num = pdf_to_num(ctx, x);
      if (num > 0 && !walked->insert(num).second) continue;
      refuse_large_jpx(ctx, pdf_dict_get(ctx, x, PDF_NAME(Resources)), depth + 1, walked, refused);
    }
  }
}

// The same for a page: its resources and its annotations' appearances.
void refuse_large_jpx_on_page(fz_context* ctx, pdf_obj* page, ImageSize* refused) {
  Walked walked;
  refuse_large_jpx(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Resources)), 0, &walked, refused);
  pdf_obj* annots = pdf_dict_get(ctx, page, PDF_NAME(Annots));
  const int n = std::min(pdf_array_len(ctx, annots), 10000);
  for (int i = 0; i < n; ++i) {
    pdf_obj* normal = pdf_dict_getp(ctx, pdf_array_get(ctx, annots, i), "AP/N");
    if (pdf_is_stream(ctx, normal)) {
      refuse_large_jpx(ctx, pdf_dict_get(ctx, normal, PDF_NAME(Resources)), 1, &walked, refused);
      continue;
    }
    const int states = std::min(pdf_dict_len(ctx, normal), 100);
    for (int k = 0; k < states; ++k)
      refuse_large_jpx(ctx, pdf_dict_get(ctx, pdf_dict_get_val(ctx, normal, k), PDF_NAME(Resources)), 1, &walked,
                       refused);
  }
}

// Why part of the page will not be read: a JPEG 2000 image refused for its
// size; empty when none was. A page whose resources cannot be walked is left
// to the reading, which says what fails.
std::string refuse_large_images(fz_context* ctx, fz_page* page) {
  pdf_page* pp = pdf_page_from_fz_page(ctx, page);
  if (!pp) return {};
  ImageSize refused;
  fz_try(ctx) refuse_large_jpx_on_page(ctx, pp->obj, &refused);
  fz_catch(ctx) {}
  if (refused.width == 0) return {};
  return "an image of " + std::to_string(refused.width) + " x " + std::to_string(refused.height) +
         " pixels is too large to read";
}

}  // namespace

// With the page tree mapped, MuPDF 1.21 looks a page up with a new reference
// to its object that the page never drops (fixed in later releases): give
// that reference back, or every page read leaks its dictionary.
void return_lookup_reference(fz_context* ctx, fz_page* page, bool page_tree) {
#if FZ_VERSION_MAJOR == 1 && FZ_VERSION_MINOR == 21
  // A page already open elsewhere comes back without a look-up.
  if (!page_tree || page->refs != 1) return;
  if (pdf_page* pp = pdf_page_from_fz_page(ctx, page)) pdf_drop_obj(ctx, pp->obj);
#else
  (void)ctx, (void)page, (void)page_tree;
#endif
}

// Owns MuPDF's context and document: both are dropped on every path,
// including a constructor that fails half-way.
struct PdfDocument::Impl {
  Source source;  // keeps a document in memory alive while MuPDF reads it
  Budget budget;
  fz_alloc_context alloc{&budget, budget_malloc, budget_realloc, budget_free};
  fz_context* ctx = nullptr;
  fz_document* doc = nullptr;
  bool page_tree = false;
  Watchdog watchdog;
  Damage damage;
  std::function<bool()> stop;
  // What pages that ran out of time gave, by their content stream and
  // resources: a page that shares them gives the same, at once, instead of
  // running to the limit again (two hundred pages of one stream took hours).
  std::map<std::pair<int, int>, PageLayer> timed_out;

  // The page's content stream and resources as objects; none when either is
  // not an object of its own.
  std::optional<std::pair<int, int>> content_key(fz_page* page) {
    pdf_page* pp = pdf_page_from_fz_page(ctx, page);
    if (!pp) return std::nullopt;
    volatile int contents = 0, resources = 0;
    fz_try(ctx) {
      contents = pdf_to_num(ctx, pdf_dict_get(ctx, pp->obj, PDF_NAME(Contents)));
      resources = pdf_to_num(ctx, pdf_dict_get_inheritable(ctx, pp->obj, PDF_NAME(Resources)));
    }
    fz_catch(ctx) return std::nullopt;
    if (contents <= 0) return std::nullopt;
    return std::make_pair(static_cast<int>(contents), static_cast<int>(resources));
  }

  ~Impl() {
    if (page_tree) pdf_drop_page_tree(ctx, pdf_document_from_fz_document(ctx, doc));
    if (doc) fz_drop_document(ctx, doc);
    if (ctx) fz_drop_context(ctx);
  }

  // Whether the page references an image; when that cannot be told, it is
  // taken to (a page is never lost over this check).
  bool page_has_images(fz_page* page) {
    pdf_page* pp = pdf_page_from_fz_page(ctx, page);
    if (!pp) return false;
    Searched searched;
    volatile int images = 0;
    fz_try(ctx) images = resources_have_image(ctx, pdf_page_resources(ctx, pp), 0, &searched);
    fz_catch(ctx) images = 1;
    return images != 0;
  }
};

PdfDocument::PdfDocument(const Source& source, std::function<bool()> stop) : impl_(std::make_unique<Impl>()) {
  impl_->source = source;
  impl_->stop = stop;
  if (stop) impl_->watchdog.stop_when(std::move(stop));
  // A page is drawn once for OCR, so decoded images kept for another drawing
  // are rarely used again; MuPDF's default store (256 MB for each open copy
  // of a document) made a long scanned file cost over 600 MB.
  fz_context* ctx = fz_new_context(&impl_->alloc, nullptr, PDF_STORE_SIZE);
  if (!ctx) throw core::ReadError("cannot start the PDF library");
  impl_->ctx = ctx;
  fz_set_error_callback(ctx, keep_error, &impl_->damage);
  fz_set_warning_callback(ctx, keep_damage, &impl_->damage);
  fz_document* volatile doc = nullptr;
  volatile int pages = 0;
  volatile int locked = 0;
  fz_try(ctx) {
    fz_register_document_handlers(ctx);
    if (source.in_memory()) {
      // The source keeps the bytes for as long as the document is open.
      fz_stream* volatile stm = nullptr;
      fz_try(ctx) {
        stm = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(source.bytes().data()), source.bytes().size());
        doc = fz_open_document_with_stream(ctx, "application/pdf", stm);
      }
      fz_always(ctx) fz_drop_stream(ctx, stm);
      fz_catch(ctx) fz_rethrow(ctx);
    } else {
      doc = fz_open_document(ctx, source.path().c_str());
    }
    // A file whose user password is empty opens as viewers open it.
    if (fz_needs_password(ctx, doc) && !fz_authenticate_password(ctx, doc, ""))
      locked = 1;
    else
      pages = fz_count_pages(ctx, doc);
  }
  fz_catch(ctx) {
    impl_->doc = doc;
    throw failure(ctx, "cannot open the PDF");
  }
  impl_->doc = doc;
  if (locked) throw core::ReadError("the PDF is protected by a password");
  pages_ = pages;
  // Pages are looked up by number through a map of the page tree, built
  // once; without it each look-up walks the tree. A tree that cannot be
  // mapped (a cycle) is walked per page, and a bad branch costs its pages.
  if (pdf_document* pdf = pdf_document_from_fz_document(ctx, doc)) {
    volatile int mapped = 0;
    fz_try(ctx) {
      pdf_load_page_tree(ctx, pdf);
      mapped = 1;
    }
    fz_catch(ctx) {}
    impl_->page_tree = mapped != 0;
  }
}

PdfDocument::~PdfDocument() = default;

bool PdfDocument::repaired() const {
  pdf_document* pdf = pdf_document_from_fz_document(impl_->ctx, impl_->doc);
  return pdf && pdf_was_repaired(impl_->ctx, pdf);
}

namespace {

// The EmbeddedFiles name tree's names into `out`. Its own function, so that
// the vector shares no frame with the setjmp of fz_try. Throws MuPDF's error.
void attached_names(fz_context* ctx, pdf_document* pdf, std::vector<std::string>* out) {
  pdf_obj* tree = pdf_load_name_tree(ctx, pdf, PDF_NAME(EmbeddedFiles));
  fz_try(ctx) {
    const int n = pdf_dict_len(ctx, tree);
    for (int i = 0; i < n; ++i) out->emplace_back(pdf_to_name(ctx, pdf_dict_get_key(ctx, tree, i)));
  }
  fz_always(ctx) pdf_drop_obj(ctx, tree);
  fz_catch(ctx) fz_rethrow(ctx);
}

}  // namespace

std::vector<std::string> PdfDocument::attachments() const {
  fz_context* ctx = impl_->ctx;
  pdf_document* pdf = pdf_document_from_fz_document(ctx, impl_->doc);
  std::vector<std::string> names;
  if (!pdf) return names;
  fz_try(ctx) attached_names(ctx, pdf, &names);
  fz_catch(ctx) return {};
  return names;
}

PageLayer PdfDocument::layer(int index, bool with_boxes) {
  fz_context* ctx = impl_->ctx;
  const std::string what = "cannot read";
  const int page_no = index + 1;
  fz_page* volatile page = nullptr;
  fz_stext_page* volatile stext = nullptr;
  fz_rect bounds{};
  fz_cookie cookie{};
  constexpr int TEXT_FLAGS = FZ_STEXT_PRESERVE_LIGATURES | FZ_STEXT_PRESERVE_WHITESPACE;
  impl_->watchdog.arm(&cookie, std::chrono::seconds(PDF_PAGE_SECONDS));
  fz_flush_warnings(ctx);
  impl_->damage = {};
  fz_try(ctx) {
    page = fz_load_page(ctx, impl_->doc, index);
    return_lookup_reference(ctx, page, impl_->page_tree);
    bounds = fz_bound_page(ctx, page);
  }
  fz_catch(ctx) {
    impl_->watchdog.disarm(&cookie);
    fz_drop_page(ctx, page);
    throw failure(ctx, what, page_no);
  }
  const std::optional<std::pair<int, int>> key = impl_->content_key(page);
  if (key)
    if (const auto known = impl_->timed_out.find(*key); known != impl_->timed_out.end()) {
      impl_->watchdog.disarm(&cookie);
      fz_drop_page(ctx, page);
      return known->second;
    }
  const std::string refused = refuse_large_images(ctx, page);
  // The text device keeps the pictures as it goes, and fails the whole page
  // over one it cannot draw (a shading without bounds); then the text is
  // read without them and the pictures are looked for apart.
  volatile int pictures_apart = 0;
  fz_try(ctx) stext = text_of_page(ctx, page, bounds, TEXT_FLAGS | FZ_STEXT_PRESERVE_IMAGES, &cookie);
  fz_catch(ctx) {
    if (fz_caught(ctx) == FZ_ERROR_MEMORY || cookie.abort) {
      impl_->watchdog.disarm(&cookie);
      fz_drop_page(ctx, page);
      throw failure(ctx, what, page_no);
    }
    pictures_apart = 1;
  }
  if (pictures_apart) {
    impl_->damage = {};
    fz_try(ctx) stext = text_of_page(ctx, page, bounds, TEXT_FLAGS, &cookie);
    fz_catch(ctx) {
      impl_->watchdog.disarm(&cookie);
      fz_drop_page(ctx, page);
      throw failure(ctx, what, page_no);
    }
  }
  impl_->watchdog.disarm(&cookie);
  // Past the page's time, the text read until then is kept; a stop (the
  // user's, or the file's time) ends the page unread.
  const bool timed_out = cookie.abort != 0;
  if (timed_out && impl_->stop && impl_->stop()) {
    fz_drop_stext_page(ctx, stext);
    fz_drop_page(ctx, page);
    throw core::ReadError(what, page_no, "reading it took longer than " + std::to_string(PDF_PAGE_SECONDS) + " seconds",
                          core::ReadFailure::kTime);
  }
  PageLayer out;
  out.damage = refused.empty() ? impl_->damage.found : refused;
  if (timed_out)
    out.damage =
        "reading it took longer than " + std::to_string(PDF_PAGE_SECONDS) + " seconds; its text until then is read";
  double image_area = 0;
  bool image_block = false;
  // Lines in the order the content gives, each ended by one line feed; no
  // blank line between blocks. The trimmed length is counted on the way.
  std::size_t chars = 0, first_ink = 0, last_ink = 0;
  bool inked = false;
  for (fz_stext_block* b = stext->first_block; b; b = b->next) {
    if (b->type == FZ_STEXT_BLOCK_IMAGE) {
      image_block = true;
      image_area += std::fabs((b->bbox.x1 - b->bbox.x0) * (b->bbox.y1 - b->bbox.y0));
      continue;
    }
    if (b->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* l = b->u.t.first_line; l; l = l->next) {
      for (fz_stext_char* c = l->first_char; c; c = c->next) {
        const bool valid = c->c > 0 && c->c <= 0x10FFFF && (c->c < 0xD800 || c->c > 0xDFFF);
        const char32_t cp = valid ? static_cast<char32_t>(c->c) : 0xFFFD;
        text::append_utf8(out.text, cp);
        if (with_boxes) {
          const fz_rect r = fz_rect_from_quad(c->quad);
          out.boxes.push_back({r.x0, r.y0, r.x1, r.y1});
        }
        if (!text::is_space(cp)) {
          if (!inked) first_ink = chars;
          inked = true;
          last_ink = chars;
        }
        ++chars;
      }
      out.text.push_back('\n');
      if (with_boxes) out.boxes.push_back({});
      ++chars;
    }
  }
  out.trimmed_chars = inked ? last_ink - first_ink + 1 : 0;
  const double page_area = std::fabs((bounds.x1 - bounds.x0) * (bounds.y1 - bounds.y0));
  out.cover = page_area > 0 ? image_area / page_area : 0.0;
  // An image drawn on the page (inline, or in forms of any depth) counts as
  // surely as one its resources name.
  out.has_images = image_block || (pdf_page_from_fz_page(ctx, page) && impl_->page_has_images(page));
  // Pictures the text device did not keep: a page read without them, or a
  // page without text (cheap to run once more) whose picture is no image.
  if (!timed_out && (pictures_apart || (!out.has_images && out.trimmed_chars == 0))) {
    fz_cookie probe_cookie{};
    double area = 0;
    impl_->watchdog.arm(&probe_cookie, std::chrono::seconds(PDF_PAGE_SECONDS));
    if (draws_picture(ctx, page, bounds, &probe_cookie, &area)) {
      out.has_images = true;
      out.cover = page_area > 0 ? std::min(1.0, area / page_area) : 0.0;
    }
    impl_->watchdog.disarm(&probe_cookie);
  }
  fz_drop_stext_page(ctx, stext);
  fz_drop_page(ctx, page);
  if (timed_out && key) impl_->timed_out.emplace(*key, out);
  return out;
}

GrayImage PdfDocument::render_gray(int index, int dpi) {
  fz_context* ctx = impl_->ctx;
  const std::string what = "cannot render";
  const int page_no = index + 1;
  fz_page* volatile page = nullptr;
  fz_rect bounds{};
  fz_try(ctx) {
    page = fz_load_page(ctx, impl_->doc, index);
    return_lookup_reference(ctx, page, impl_->page_tree);
    refuse_large_images(ctx, page);
    bounds = fz_bound_page(ctx, page);
  }
  fz_catch(ctx) {
    fz_drop_page(ctx, page);
    throw failure(ctx, what, page_no);
  }
  // A page too large for the pixel budget is rendered at a lower resolution.
  const double w_in = std::fabs(bounds.x1 - bounds.x0) / 72.0, h_in = std::fabs(bounds.y1 - bounds.y0) / 72.0;
  double use_dpi = dpi;
  if (w_in * h_in * use_dpi * use_dpi > OCR_MAX_PIXELS) use_dpi = std::floor(std::sqrt(OCR_MAX_PIXELS / (w_in * h_in)));
  if (use_dpi < OCR_MIN_DPI) {
    fz_drop_page(ctx, page);
    char size[64];
    std::snprintf(size, sizeof size, "%.0f x %.0f inches", w_in, h_in);
    throw core::ReadError("page " + std::to_string(index + 1) + " is too large to read by OCR (" + size + ")");
  }
  const float scale = static_cast<float>(use_dpi / 72.0);
  const fz_matrix ctm = fz_scale(scale, scale);
  const fz_irect box = fz_round_rect(fz_transform_rect(bounds, ctm));
  GrayImage img;
  img.width = box.x1 - box.x0;
  img.height = box.y1 - box.y0;
  img.stride = img.width;
  img.dpi = static_cast<int>(use_dpi);
  img.left = box.x0;
  img.top = box.y0;
  // Drawn straight into the image's own buffer: no second copy of the page.
  img.pixels.assign(static_cast<std::size_t>(img.stride) * static_cast<std::size_t>(img.height), 0xFF);
  fz_pixmap* volatile pix = nullptr;
  fz_device* volatile dev = nullptr;
  fz_cookie cookie{};
  impl_->watchdog.arm(&cookie, std::chrono::seconds(PDF_PAGE_SECONDS));
  fz_try(ctx) {
    pix = fz_new_pixmap_with_bbox_and_data(ctx, fz_device_gray(ctx), box, nullptr, 0, img.pixels.data());
    dev = fz_new_draw_device(ctx, fz_identity, pix);
    fz_run_page(ctx, page, dev, ctm, &cookie);
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) {
    impl_->watchdog.disarm(&cookie);
    throw failure(ctx, what, page_no);
  }
  impl_->watchdog.disarm(&cookie);
  if (cookie.abort)
    throw core::ReadError(what, page_no, "drawing it took longer than " + std::to_string(PDF_PAGE_SECONDS) + " seconds",
                          core::ReadFailure::kTime);
  return img;
}

}  // namespace icd::readers
