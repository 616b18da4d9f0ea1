/*
 * Builds test PDFs and grey pictures through MuPDF. Page descriptions become content streams, with
 * text and images placed by PDF operators, and the finished document is saved to a path. A second
 * step can read such a file back and save it encrypted, and pictures of text come from writing a
 * one-page PDF and rendering it. The two functions that write PDFs make a MuPDF context of their
 * own, so no MuPDF state passes between calls. MuPDF errors stay inside fz_try and fz_catch and
 * leave as a C++ exception after the clean-up.
 */
#include "support/pdf_builder.h"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <filesystem>
#include <stdexcept>

namespace icd::testing {
namespace {

// A PDF literal string stands in parentheses, so a parenthesis or backslash in the text needs a
// backslash before it: "a(b" becomes "a\(b". Other bytes pass unchanged and are read in the font's
// single-byte Latin encoding.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '(' || c == ')' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace

void write_pdf(const std::string& path, const std::vector<PdfPage>& pages) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  pdf_document* doc = nullptr;
  bool failed = false;
  fz_try(ctx) {
    doc = pdf_create_document(ctx);
    fz_font* helv = fz_new_base14_font(ctx, "Helvetica");
    pdf_obj* font = pdf_add_simple_font(ctx, doc, helv, PDF_SIMPLE_ENCODING_LATIN);
    fz_drop_font(ctx, helv);
    for (const PdfPage& p : pages) {
      pdf_obj* res = pdf_new_dict(ctx, doc, 2);
      pdf_dict_putp(ctx, res, "Font/F1", font);
      fz_buffer* buf = fz_new_buffer(ctx, 1024);
      int n = 0;
      for (const PdfImage& im : p.images) {
        fz_pixmap* pix = fz_new_pixmap(ctx, fz_device_gray(ctx), im.image.width, im.image.height, nullptr, 0);
        // Copied row by row because the two strides may differ. Grey without alpha takes one byte
        // per pixel, so a row is exactly width bytes.
        for (int y = 0; y < im.image.height; ++y)
          memcpy(fz_pixmap_samples(ctx, pix) + y * fz_pixmap_stride(ctx, pix),
                 im.image.pixels.data() + static_cast<size_t>(y) * im.image.stride, im.image.width);
        fz_image* img = fz_new_image_from_pixmap(ctx, pix, nullptr);
        pdf_obj* ref = pdf_add_image(ctx, doc, img);
        // Names count from Im1 on each page. The resource entry is made even for list_image_only,
        // which leaves out just the drawing.
        const std::string key = "XObject/Im" + std::to_string(++n);
        pdf_dict_putp(ctx, res, key.c_str(), ref);
        pdf_drop_obj(ctx, ref);
        fz_drop_image(ctx, img);
        fz_drop_pixmap(ctx, pix);
        // The matrix stretches the image's unit square to its box: corners (100, 500) and (300,
        // 600) give "200 0 0 100 100 500 cm". The q and Q around it keep the scaling away from
        // what is drawn next.
        if (!p.list_image_only)
          fz_append_printf(ctx, buf, "q %g 0 0 %g %g %g cm /Im%d Do Q\n", im.x1 - im.x0, im.y1 - im.y0, im.x0, im.y0,
                           n);
      }
      // PDF y grows upwards, so lines step down from 50 below the top edge. With the defaults they
      // sit at 742, 726.6 and so on; nothing wraps or starts a new page, and the 50th line falls
      // below the edge.
      float y = p.height - 50;
      for (const std::string& line : p.lines) {
        const std::size_t apart = p.value_x > 0 ? line.find(":  ") : std::string::npos;
        // For "Dx:   I10", apart is 2 and value is 6, which gives "Dx:" and "I10". One space after
        // the colon is not enough to split, and a line with only spaces there is drawn whole.
        const std::size_t value = apart == std::string::npos ? apart : line.find_first_not_of(' ', apart + 1);
        if (value == std::string::npos) {
          fz_append_printf(ctx, buf, "BT /F1 %g Tf 40 %g Td (%s) Tj ET\n", p.font_size, y, escape(line).c_str());
        } else {
          fz_append_printf(ctx, buf, "BT /F1 %g Tf 40 %g Td (%s) Tj ET\n", p.font_size, y,
                           escape(line.substr(0, apart + 1)).c_str());
          fz_append_printf(ctx, buf, "BT /F1 %g Tf %g %g Td (%s) Tj ET\n", p.font_size, p.value_x, y,
                           escape(line.substr(value)).c_str());
        }
        y -= p.font_size * 1.4f;
      }
      pdf_obj* page = pdf_add_page(ctx, doc, fz_make_rect(0, 0, p.width, p.height), 0, res, buf);
      // pdf_add_page only creates the page object; this puts it into the page tree, where -1 means
      // after the last page.
      pdf_insert_page(ctx, doc, -1, page);
      pdf_drop_obj(ctx, page);
      pdf_drop_obj(ctx, res);
      fz_drop_buffer(ctx, buf);
    }
    pdf_drop_obj(ctx, font);
    pdf_save_document(ctx, doc, path.c_str(), nullptr);
  }
  // Only noted here, so that the document and context are released before the exception is thrown.
  // The document may still be null, which the drop call accepts.
  fz_catch(ctx) { failed = true; }
  pdf_drop_document(ctx, doc);
  fz_drop_context(ctx);
  if (failed) throw std::runtime_error("could not write the test PDF");
}

void encrypt_pdf(const std::string& in, const std::string& out, const std::string& owner, const std::string& user) {
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  fz_register_document_handlers(ctx);
  pdf_document* doc = nullptr;
  bool failed = false;
  fz_try(ctx) {
    doc = pdf_open_document(ctx, in.c_str());
    pdf_write_options opts = pdf_default_write_options;
    opts.do_encrypt = PDF_ENCRYPT_AES_128;
    opts.permissions = ~PDF_PERM_PRINT;  // everything but printing
    // The options hold passwords in fixed arrays; fz_strlcpy cuts a longer one to fit and keeps
    // the closing zero.
    fz_strlcpy(opts.opwd_utf8, owner.c_str(), sizeof opts.opwd_utf8);
    fz_strlcpy(opts.upwd_utf8, user.c_str(), sizeof opts.upwd_utf8);
    pdf_save_document(ctx, doc, out.c_str(), &opts);
  }
  fz_catch(ctx) { failed = true; }
  pdf_drop_document(ctx, doc);
  fz_drop_context(ctx);
  if (failed) throw std::runtime_error("could not write the encrypted test PDF");
}

readers::GrayImage text_picture(const std::vector<std::string>& lines, float font_size, int dpi, float width,
                                float height) {
  // The address of the caller's vector goes into the name, so calls running at once on different
  // vectors use different files.
  const std::string tmp = (std::filesystem::temp_directory_path() /
                           ("icd_text_picture_" + std::to_string(reinterpret_cast<uintptr_t>(&lines)) + ".pdf"))
                              .string();
  PdfPage page;
  page.lines = lines;
  page.font_size = font_size;
  page.width = width;
  page.height = height;
  write_pdf(tmp, {page});
  readers::GrayImage img;
  {
    // The inner scope closes the document before the file is removed; Windows refuses to delete a
    // file that is still open.
    readers::PdfDocument doc(tmp);
    img = doc.render_gray(0, dpi);
  }
  std::filesystem::remove(tmp);
  return img;
}

readers::GrayImage flat_picture(int w, int h, unsigned char shade) {
  readers::GrayImage img;
  img.width = w;
  img.height = h;
  // Rows have no padding, so a 4 by 3 picture holds exactly 12 bytes.
  img.stride = w;
  img.pixels.assign(static_cast<size_t>(w) * h, shade);
  return img;
}

}  // namespace icd::testing
