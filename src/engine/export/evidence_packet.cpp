#include "export/evidence_packet.h"

#include <zlib.h>

extern "C" {
#include <mupdf/fitz.h>
}

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>

#include "core/errors.h"
#include "core/system.h"
#include "evidence/page_findings.h"
#include "readers/ocr_cache.h"
#include "report/findings_table.h"
#include "text/utf.h"

namespace icd::exporter {
namespace {

constexpr float PAGE_W = 612, PAGE_H = 792, MARGIN = 36;
constexpr float BODY = 9, SMALL = 8, TITLE = 14, LEADING = 1.3f;
constexpr float INK[] = {0, 0, 0};
constexpr float GREY[] = {0.35f, 0.35f, 0.35f};
constexpr float RED[] = {0.85f, 0.05f, 0.05f};
constexpr float ORANGE[] = {0.95f, 0.55f, 0.1f};
constexpr float HIGHLIGHT[] = {1.0f, 0.93f, 0.45f};

// Throws on MuPDF's errors as the rest of the engine does, once out of the
// fz_try that caught them.
[[noreturn]] void fail(fz_context* ctx, const std::string& path) {
  throw core::IoError("write", path, fz_caught_message(ctx));
}

// One writer: its context, fonts and current page.
// Pixels a packet page's picture keeps for each inch it is shown at.
constexpr float PICTURE_DPI = 150.0f;

// `g` with each `step` x `step` block of pixels averaged into one: `w` x `h`.
std::vector<unsigned char> shrunk(const readers::GrayImage& g, int step, int w, int h) {
  std::vector<unsigned char> out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const int area = step * step;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sum = 0;
      for (int dy = 0; dy < step; ++dy) {
        const unsigned char* row = g.pixels.data() + static_cast<std::size_t>(y * step + dy) * g.stride;
        for (int dx = 0; dx < step; ++dx) sum += row[x * step + dx];
      }
      out[static_cast<std::size_t>(y) * w + x] = static_cast<unsigned char>(sum / area);
    }
  return out;
}

class Writer {
 public:
  explicit Writer(const std::string& path) : path_(path) {
    ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    if (!ctx_) throw core::IoError("write", path, "not enough memory to start the PDF writer");
    // Failures reach the caller as exceptions; MuPDF's own printing would
    // only repeat them on the terminal.
    fz_set_error_callback(
        ctx_, [](void*, const char*) {}, nullptr);
    fz_set_warning_callback(
        ctx_, [](void*, const char*) {}, nullptr);
    fz_try(ctx_) {
      writer_ = fz_new_pdf_writer(ctx_, path.c_str(), "compress,compress-images");
      regular_ = fz_new_base14_font(ctx_, "Helvetica");
      bold_ = fz_new_base14_font(ctx_, "Helvetica-Bold");
    }
    fz_catch(ctx_) {
      const std::string why = fz_caught_message(ctx_);
      drop();
      throw core::IoError("write", path, why);
    }
  }
  ~Writer() { drop(); }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void begin_page() {
    end_page();
    fz_try(ctx_) dev_ = fz_begin_page(ctx_, writer_, fz_make_rect(0, 0, PAGE_W, PAGE_H));
    fz_catch(ctx_) fail(ctx_, path_);
  }
  void end_page() {
    if (!dev_) return;
    dev_ = nullptr;
    fz_try(ctx_) fz_end_page(ctx_, writer_);
    fz_catch(ctx_) fail(ctx_, path_);
  }
  void close() {
    end_page();
    fz_try(ctx_) fz_close_document_writer(ctx_, writer_);
    fz_catch(ctx_) fail(ctx_, path_);
  }

  // The width of `s` (UTF-8) at `size`.
  float width(std::string_view s, float size, bool bold = false) const {
    fz_font* font = bold ? bold_ : regular_;
    float w = 0;
    for (char32_t c : text::decode_lenient_keep_bom(s)) w += fz_advance_glyph(ctx_, font, glyph(font, c), 0);
    return w * size;
  }

  // `s` cut to fit `room` points, with an ellipsis when cut.
  std::string fit(std::string s, float room, float size, bool bold = false) const {
    if (width(s, size, bold) <= room) return s;
    std::u32string u = text::decode_lenient_keep_bom(s);
    while (!u.empty() && width(text::encode(u) + "...", size, bold) > room) u.pop_back();
    return text::encode(u) + "...";
  }

  // Text with its baseline at (x, y).
  void text(float x, float y, std::string_view s, float size, const float* colour = INK, bool bold = false) {
    if (s.empty()) return;
    fz_text* t = nullptr;
    fz_var(t);
    fz_try(ctx_) {
      t = fz_new_text(ctx_);
      const std::string z(s);
      fz_show_string(ctx_, t, bold ? bold_ : regular_, fz_make_matrix(size, 0, 0, -size, x, y), z.c_str(), 0, 0,
                     FZ_BIDI_LTR, FZ_LANG_UNSET);
      fz_fill_text(ctx_, dev_, t, fz_identity, fz_device_rgb(ctx_), colour, 1, fz_default_color_params);
    }
    fz_always(ctx_) fz_drop_text(ctx_, t);
    fz_catch(ctx_) fail(ctx_, path_);
  }

  void rect(const evidence::Box& b, const float* colour, float line, bool fill = false) {
    fz_path* p = nullptr;
    fz_stroke_state* st = nullptr;
    fz_var(p);
    fz_var(st);
    fz_try(ctx_) {
      p = fz_new_path(ctx_);
      fz_rectto(ctx_, p, float(b.x0), float(b.y0), float(b.x1), float(b.y1));
      if (fill) {
        fz_fill_path(ctx_, dev_, p, 0, fz_identity, fz_device_rgb(ctx_), colour, 1, fz_default_color_params);
      } else {
        st = fz_new_stroke_state(ctx_);
        st->linewidth = line;
        fz_stroke_path(ctx_, dev_, p, st, fz_identity, fz_device_rgb(ctx_), colour, 1, fz_default_color_params);
      }
    }
    fz_always(ctx_) {
      fz_drop_stroke_state(ctx_, st);
      fz_drop_path(ctx_, p);
    }
    fz_catch(ctx_) fail(ctx_, path_);
  }

  // The gray picture with its top left at (x, y), `scale` points a pixel.
  // Kept at no more than PICTURE_DPI of the size it is shown at, and
  // compressed as it is added: the document holds every page until it is
  // closed, and a thousand scanned pages as drawn for OCR are gigabytes.
  void picture(const readers::GrayImage& g, float x, float y, float scale) {
    const int step = std::max(1, static_cast<int>(72.0f / (scale * PICTURE_DPI)));
    const int w = g.width / step, h = g.height / step;
    if (w <= 0 || h <= 0) return;
    std::vector<unsigned char> samples = shrunk(g, step, w, h);
    uLongf packed_size = compressBound(static_cast<uLong>(samples.size()));
    std::vector<unsigned char> packed(packed_size);
    if (compress2(packed.data(), &packed_size, samples.data(), static_cast<uLong>(samples.size()), 6) != Z_OK)
      throw core::IoError("write", path_, "cannot compress a page picture");
    fz_compressed_buffer* cbuf = nullptr;
    fz_image* image = nullptr;
    fz_var(cbuf);
    fz_var(image);
    fz_try(ctx_) {
      cbuf = fz_malloc_struct(ctx_, fz_compressed_buffer);
      cbuf->params.type = FZ_IMAGE_FLATE;
      cbuf->params.u.flate.columns = w;
      cbuf->params.u.flate.colors = 1;
      cbuf->params.u.flate.predictor = 1;
      cbuf->params.u.flate.bpc = 8;
      cbuf->buffer = fz_new_buffer_from_copied_data(ctx_, packed.data(), packed_size);
      fz_compressed_buffer* given = cbuf;
      cbuf = nullptr;  // the image owns it from here, also when making it fails
      image = fz_new_image_from_compressed_buffer(ctx_, w, h, 8, fz_device_gray(ctx_), 0, 0, 0, 0, nullptr, nullptr,
                                                  given, nullptr);
      fz_fill_image(ctx_, dev_, image, fz_make_matrix(g.width * scale, 0, 0, g.height * scale, x, y), 1,
                    fz_default_color_params);
    }
    fz_always(ctx_) {
      fz_drop_image(ctx_, image);
      fz_drop_compressed_buffer(ctx_, cbuf);
    }
    fz_catch(ctx_) fail(ctx_, path_);
  }

 private:
  int glyph(fz_font* font, char32_t c) const {
    const int g = fz_encode_character(ctx_, font, static_cast<int>(c));
    return g ? g : fz_encode_character(ctx_, font, '?');
  }
  void drop() {
    if (!ctx_) return;
    fz_drop_font(ctx_, regular_);
    fz_drop_font(ctx_, bold_);
    fz_drop_document_writer(ctx_, writer_);
    fz_drop_context(ctx_);
    ctx_ = nullptr;
  }

  std::string path_;
  fz_context* ctx_ = nullptr;
  fz_document_writer* writer_ = nullptr;
  fz_font* regular_ = nullptr;
  fz_font* bold_ = nullptr;
  fz_device* dev_ = nullptr;
};

std::string file_name(const std::string& path) { return text::printable(core::sys::file_name(path)); }

// How the finding was read, for its caption: "text layer", "OCR, 87% sure,
// look-alike mended".
std::string how_read(const report::Finding& f, const core::Row& row) {
  if (!f.ocr) return row.loc.kind == core::LocKind::kEntry ? "coded element" : "text";
  std::string s = "OCR";
  if (f.confidence) s += ", " + std::to_string(*f.confidence) + "% sure";
  if (f.mended) s += ", look-alike mended";
  return s;
}

std::string caption(const report::Finding& f, const core::Row& row) {
  std::string s = file_name(f.path) + ", " + f.where + ": " + (f.code.empty() ? "(named)" : f.code) + " " +
                  f.description + "; date " + (f.date.empty() ? "none found" : f.date) + "; " + how_read(f, row);
  if (!f.review.empty()) s += "; review: " + f.review;
  return s;
}

// The research cross-reference's answer for a finding, as a caption line
// under its own (empty when there is none).
std::string dc_caption(const report::Finding& f) {
  if (f.potential_dc.empty()) return {};
  std::string s = "   Potential VA DC " + f.potential_dc;
  if (!f.exam.empty()) s += "; exam form (reference only): " + f.exam;
  if (!f.pact.empty()) s += "; PACT Act presumptive (reference only): " + f.pact;
  return s;
}

// The first pages: header lines and the findings table, as many pages as it takes.
void table_pages(Writer& w, const core::RunRecord& run, const std::vector<report::Finding>& findings,
                 PacketLayout& layout) {
  struct Col {
    const char* head;
    float width;
  };
  const Col cols[] = {{"Code", 48}, {"System", 58}, {"Description", 150}, {"Date", 52},
                      {"File", 80}, {"Where", 46},  {"OCR", 42},          {"Review", 64}};
  auto cell = [](const report::Finding& f, std::size_t c) -> std::string {
    switch (c) {
      case 0: return f.code.empty() ? "-" : f.code;
      case 1: return f.system;
      case 2: return f.description;
      case 3: return f.date;
      case 4: return file_name(f.path);
      case 5: return f.where;
      case 6: return f.ocr ? (f.confidence ? std::to_string(*f.confidence) + "%" : "yes") : "";
      case 7: return f.review;
    }
    return {};
  };
  const float line = BODY * LEADING;
  float y = 0;
  auto head_row = [&] {
    float x = MARGIN;
    for (const Col& c : cols) {
      w.text(x, y, c.head, BODY, INK, true);
      x += c.width;
    }
    y += line;
  };
  auto new_page = [&](bool first) {
    w.begin_page();
    layout.pages.push_back({PacketPage::Kind::kTable, {}, 0, {}, {}});
    y = MARGIN + TITLE;
    if (first) {
      w.text(MARGIN, y, "Evidence packet: diagnosis codes found in medical records", TITLE, INK, true);
      y += TITLE * LEADING;
      const std::string lines[] = {
          "Scanned: " + text::printable(run.target),
          "Run started " + run.started + (run.when.empty() ? "" : ", finished " + run.when) +
              (run.stopped ? "; STOPPED EARLY - partial results" : ""),
          std::to_string(findings.size()) +
              " finding(s). Each is shown after this table on its page or in an "
              "excerpt of its file, boxed or marked.",
          "Codes and wording must be checked against the original record; this packet is not a diagnosis."};
      for (const std::string& l : lines) {
        w.text(MARGIN, y, w.fit(l, PAGE_W - 2 * MARGIN, BODY), BODY, GREY);
        y += line;
      }
      y += line / 2;
    } else {
      w.text(MARGIN, y, "Findings (continued)", BODY, GREY);
      y += line * 1.5f;
    }
    head_row();
  };
  new_page(true);
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (y > PAGE_H - MARGIN) new_page(false);
    float x = MARGIN;
    for (std::size_t c = 0; c < std::size(cols); ++c) {
      w.text(x, y, w.fit(cell(findings[i], c), cols[c].width - 4, BODY), BODY);
      x += cols[c].width;
    }
    layout.pages.back().findings.push_back(i);
    y += line;
  }
}

// Captions under a drawn page, one a finding (cut to a line).
float caption_lines(Writer& w, float y, const std::vector<std::string>& lines, const float* colour = INK) {
  for (const std::string& l : lines) {
    w.text(MARGIN, y, w.fit(l, PAGE_W - 2 * MARGIN, SMALL), SMALL, colour);
    y += SMALL * LEADING;
  }
  return y;
}

// One source page: drawn once, every finding on it boxed, a caption each.
void source_page(Writer& w, const core::RunRecord& run, const std::vector<report::Finding>& findings,
                 const std::vector<std::size_t>& on_page, const evidence::OcrAccess& ocr, PacketLayout& layout) {
  const report::Finding& first = findings[on_page.front()];
  PacketPage page{PacketPage::Kind::kSourcePage, first.path, run.files[first.file].rows[first.row].loc.n, {}, on_page};
  std::vector<core::Row> rows;
  for (std::size_t i : on_page) rows.push_back(run.files[findings[i].file].rows[findings[i].row]);
  // The page is drawn (or read by OCR again) once for all its findings.
  evidence::PageFindings found = evidence::find_page_findings(first.path, page.source_page, rows, ocr);
  readers::GrayImage picture = std::move(found.page.page.picture);
  std::vector<std::pair<std::size_t, std::vector<evidence::Box>>> boxes;
  std::vector<std::string> captions, problems;
  for (std::size_t k = 0; k < on_page.size(); ++k) {
    const report::Finding& f = findings[on_page[k]];
    captions.push_back(caption(f, rows[k]));
    if (found.page.kind != evidence::Kind::kPage) {
      problems.push_back((f.code.empty() ? f.description : f.code) + ": could not be drawn (" + found.page.problem +
                         ")");
      ++layout.not_drawn;
      continue;
    }
    if (found.boxes[k].empty()) captions.back() += " [not found on the page again]";
    if (const std::string d = dc_caption(f); !d.empty()) captions.push_back(d);
    boxes.emplace_back(on_page[k], std::move(found.boxes[k]));
  }

  w.begin_page();
  float y = MARGIN + BODY;
  w.text(
      MARGIN, y,
      w.fit(file_name(first.path) + ", page " + std::to_string(page.source_page), PAGE_W - 2 * MARGIN, BODY + 1, true),
      BODY + 1, INK, true);
  y += BODY * LEADING;
  const float caption_room = (captions.size() + problems.size()) * SMALL * LEADING + SMALL;
  if (!picture.pixels.empty()) {
    const float room_w = PAGE_W - 2 * MARGIN, room_h = PAGE_H - MARGIN - y - caption_room;
    const float scale = std::min(room_w / picture.width, room_h / picture.height);
    const float x0 = MARGIN, y0 = y;
    w.picture(picture, x0, y0, scale);
    w.rect({x0, y0, x0 + picture.width * scale, y0 + picture.height * scale}, GREY, 0.5f);
    // The page's other findings lightly, each one's own box strongly: with
    // several, every box is some finding's own.
    for (const auto& [i, list] : boxes)
      for (const evidence::Box& b : list) {
        const evidence::Box at{x0 + b.x0 * scale - 1.5, y0 + b.y0 * scale - 1.5, x0 + b.x1 * scale + 1.5,
                               y0 + b.y1 * scale + 1.5};
        w.rect(at, findings[i].confidence && report::low_confidence(findings[i]) ? ORANGE : RED, 1.2f);
        page.boxes.push_back({i, at});
      }
    y = y0 + picture.height * scale + SMALL * LEADING;
  }
  y = caption_lines(w, y, captions);
  caption_lines(w, y, problems, RED);
  layout.pages.push_back(std::move(page));
}

// Excerpts of text, Word, HTML and XML findings, flowed down pages.
class Excerpts {
 public:
  Excerpts(Writer& w, PacketLayout& layout) : w_(w), layout_(layout) {}
  void end() { y_ = PAGE_H; }

  void add(const report::Finding& f, std::size_t index, const core::Row& row) {
    const evidence::Evidence e = evidence::find_evidence(f.path, row);
    std::vector<std::string> lines;
    std::size_t at = std::string::npos;
    std::vector<evidence::Span> marks;
    if (e.kind == evidence::Kind::kText) {
      for (std::size_t k = 0; k < e.text.lines.size(); ++k)
        lines.push_back(std::to_string(e.text.first + static_cast<int>(k)) + "  " + e.text.lines[k]);
      at = static_cast<std::size_t>(e.text.at);
      const std::size_t shift = std::to_string(e.text.first + e.text.at).size() + 2;
      for (evidence::Span s : e.text.marks) marks.push_back({s.begin + shift, s.end + shift});
    } else if (e.kind == evidence::Kind::kXml) {
      lines = {"Element: " + e.xml.path, "Code " + e.xml.code + " in " + e.xml.code_system,
               "Display name: " + e.xml.display_name, "Line " + std::to_string(e.xml.line) + " of the file"};
      at = 1;
      marks.push_back({5, 5 + e.xml.code.size()});
    } else {
      ++layout_.not_drawn;
      lines = {"Could not be shown: " + (e.problem.empty() ? std::string("no excerpt") : e.problem)};
    }
    const std::string dc = dc_caption(f);
    const float need = (lines.size() + 2 + !dc.empty()) * BODY * LEADING;
    if (y_ + need > PAGE_H - MARGIN) {
      w_.begin_page();
      layout_.pages.push_back({PacketPage::Kind::kExcerpts, {}, 0, {}, {}});
      y_ = MARGIN + BODY;
    }
    layout_.pages.back().findings.push_back(index);
    y_ = caption_lines(
             w_, y_,
             dc.empty() ? std::vector<std::string>{caption(f, row)} : std::vector<std::string>{caption(f, row), dc}) +
         2;
    for (std::size_t k = 0; k < lines.size(); ++k) {
      const std::string shown = w_.fit(lines[k], PAGE_W - 2 * MARGIN - 12, BODY);
      if (k == at)
        for (const evidence::Span& s : marks) {
          if (s.end > shown.size()) continue;
          const float x0 = MARGIN + 12 + w_.width(shown.substr(0, s.begin), BODY);
          const float x1 = MARGIN + 12 + w_.width(shown.substr(0, s.end), BODY);
          const evidence::Box b{x0 - 1, y_ - BODY, x1 + 1, y_ + BODY * 0.3};
          w_.rect(b, HIGHLIGHT, 0, true);
          w_.rect(b, RED, 0.8f);
          layout_.pages.back().boxes.push_back({index, b});
        }
      w_.text(MARGIN + 12, y_, shown, BODY, k == at ? INK : GREY);
      y_ += BODY * LEADING;
    }
    y_ += BODY * LEADING;
  }

 private:
  Writer& w_;
  PacketLayout& layout_;
  float y_ = PAGE_H;
};

}  // namespace

PacketLayout write_evidence_packet(const core::RunRecord& run, const std::vector<report::Finding>& findings,
                                   const std::string& path) {
  PacketLayout layout;
  Writer w(path);
  table_pages(w, run, findings, layout);
  // Source pages in the order their first finding comes; excerpts between
  // them in their own order.
  std::map<std::pair<std::size_t, int>, std::vector<std::size_t>> pages;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const core::Row& row = run.files[findings[i].file].rows[findings[i].row];
    if (row.loc.kind == core::LocKind::kPage) pages[{findings[i].file, row.loc.n}].push_back(i);
  }
  // One cache, one set of OCR engines and one digest of each file for all
  // the scanned pages: a file of a thousand pages is not read through a
  // thousand times to find its words in the cache.
  evidence::OcrAccess ocr;
  if (const auto dir = readers::default_ocr_cache_dir()) ocr.cache = std::make_shared<readers::OcrCache>(*dir);
  ocr.engines = std::make_shared<readers::OcrEngines>();
  ocr.digests = std::make_shared<core::FileDigests>();
  Excerpts excerpts(w, layout);
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const core::Row& row = run.files[findings[i].file].rows[findings[i].row];
    if (row.loc.kind != core::LocKind::kPage) {
      excerpts.add(findings[i], i, row);
      continue;
    }
    // A page is drawn once, where its first finding comes; nothing of it is
    // kept after.
    const auto page = pages.find({findings[i].file, row.loc.n});
    if (page == pages.end()) continue;
    source_page(w, run, findings, page->second, ocr, layout);
    pages.erase(page);
    excerpts.end();
  }
  w.close();
  return layout;
}

}  // namespace icd::exporter
