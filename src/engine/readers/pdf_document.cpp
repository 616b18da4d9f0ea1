#include "readers/pdf_document.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/errors.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {

// Owns MuPDF's context and document: both are dropped on every path,
// including a constructor that fails half-way.
struct PdfDocument::Impl {
  fz_context* ctx = nullptr;
  fz_document* doc = nullptr;
  ~Impl() {
    if (doc) fz_drop_document(ctx, doc);
    if (ctx) fz_drop_context(ctx);
  }
};

namespace {

void quiet(void*, const char*) {}

core::ReadError mupdf_error(fz_context* ctx, const char* what) {
  return core::ReadError(std::string(what) + ": " + fz_caught_message(ctx));
}

// Does a resource dictionary (or a form XObject inside it) name an image?
// Plain C, so that MuPDF's longjmp-based errors cross no destructors.
int resources_have_image(fz_context* ctx, pdf_obj* res, int depth) {
  if (!res || depth > 8) return 0;
  pdf_obj* xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
  const int n = pdf_dict_len(ctx, xobjects);
  for (int i = 0; i < n; ++i) {
    pdf_obj* x = pdf_dict_get_val(ctx, xobjects, i);
    pdf_obj* subtype = pdf_dict_get(ctx, x, PDF_NAME(Subtype));
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) return 1;
    if (pdf_name_eq(ctx, subtype, PDF_NAME(Form)) && pdf_mark_obj(ctx, x) == 0) {
      const int found = resources_have_image(ctx, pdf_dict_get(ctx, x, PDF_NAME(Resources)), depth + 1);
      pdf_unmark_obj(ctx, x);
      if (found) return 1;
    }
  }
  return 0;
}

}  // namespace

PdfDocument::PdfDocument(const std::string& path) : impl_(std::make_unique<Impl>()) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) throw core::ReadError("cannot start the PDF library");
  impl_->ctx = ctx;
  fz_set_error_callback(ctx, quiet, nullptr);
  fz_set_warning_callback(ctx, quiet, nullptr);
  fz_document* volatile doc = nullptr;
  volatile int pages = 0;
  volatile int locked = 0;
  fz_try(ctx) {
    fz_register_document_handlers(ctx);
    doc = fz_open_document(ctx, path.c_str());
    if (fz_needs_password(ctx, doc))
      locked = 1;
    else
      pages = fz_count_pages(ctx, doc);
  }
  fz_catch(ctx) {
    impl_->doc = doc;
    throw mupdf_error(ctx, "cannot open the PDF");
  }
  impl_->doc = doc;
  if (locked) throw core::ReadError("the PDF is protected by a password");
  pages_ = pages;
}

PdfDocument::~PdfDocument() = default;

PageLayer PdfDocument::layer(int index) {
  fz_context* ctx = impl_->ctx;
  fz_page* volatile page = nullptr;
  fz_stext_page* volatile stext = nullptr;
  volatile int images = 0;
  fz_rect bounds{};
  fz_try(ctx) {
    page = fz_load_page(ctx, impl_->doc, index);
    bounds = fz_bound_page(ctx, page);
    pdf_page* pp = pdf_page_from_fz_page(ctx, page);
    if (pp) images = resources_have_image(ctx, pdf_page_resources(ctx, pp), 0);
    fz_stext_options opts;
    std::memset(&opts, 0, sizeof opts);
    opts.flags = FZ_STEXT_PRESERVE_LIGATURES | FZ_STEXT_PRESERVE_WHITESPACE | FZ_STEXT_PRESERVE_IMAGES;
    stext = fz_new_stext_page_from_page(ctx, page, &opts);
  }
  fz_catch(ctx) {
    fz_drop_stext_page(ctx, stext);
    fz_drop_page(ctx, page);
    throw mupdf_error(ctx, ("cannot read page " + std::to_string(index + 1)).c_str());
  }
  PageLayer out;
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
        if (!text::is_space(cp)) {
          if (!inked) first_ink = chars;
          inked = true;
          last_ink = chars;
        }
        ++chars;
      }
      out.text.push_back('\n');
      ++chars;
    }
  }
  out.trimmed_chars = inked ? last_ink - first_ink + 1 : 0;
  const double page_area = std::fabs((bounds.x1 - bounds.x0) * (bounds.y1 - bounds.y0));
  out.cover = page_area > 0 ? image_area / page_area : 0.0;
  out.has_images = images != 0 || (!pdf_page_from_fz_page(ctx, page) && image_block);
  fz_drop_stext_page(ctx, stext);
  fz_drop_page(ctx, page);
  return out;
}

GrayImage PdfDocument::render_gray(int index, int dpi) {
  fz_context* ctx = impl_->ctx;
  fz_page* volatile page = nullptr;
  fz_pixmap* volatile pix = nullptr;
  fz_try(ctx) {
    page = fz_load_page(ctx, impl_->doc, index);
    const float scale = static_cast<float>(dpi) / 72.0f;
    pix = fz_new_pixmap_from_page(ctx, page, fz_scale(scale, scale), fz_device_gray(ctx), 0);
  }
  fz_catch(ctx) {
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page);
    throw mupdf_error(ctx, ("cannot render page " + std::to_string(index + 1)).c_str());
  }
  GrayImage img;
  img.width = fz_pixmap_width(ctx, pix);
  img.height = fz_pixmap_height(ctx, pix);
  img.stride = static_cast<int>(fz_pixmap_stride(ctx, pix));
  const unsigned char* samples = fz_pixmap_samples(ctx, pix);
  img.pixels.assign(samples, samples + static_cast<std::size_t>(img.stride) * img.height);
  fz_drop_pixmap(ctx, pix);
  fz_drop_page(ctx, page);
  return img;
}

}  // namespace icd::readers
