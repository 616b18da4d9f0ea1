#include "readers/pdf_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <thread>

#include "readers/ocr.h"
#include "scan/codes.h"
#include "scan/diagnoses.h"
#include "scan/other_codes.h"
#include "scan/page_meta.h"
#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::readers {

bool needs_ocr(const PageLayer& layer) {
  if (!layer.has_images) return false;
  const std::u32string text = text::decode_lenient_keep_bom(layer.text);
  const std::u32string_view trimmed = text::trim(text);
  if (trimmed.empty()) return true;
  return trimmed.size() < THIN_TEXT_CHARS && layer.cover >= THIN_IMAGE_COVER;
}

int ocr_minutes(int pages) {
  const double exact = pages * OCR_SECS_PER_PAGE / 60.0;
  return std::max(1, static_cast<int>(std::nearbyint(exact)));  // the default rounding is half to even
}

void read_pdf(const std::string& path, const CodeList& codes, std::vector<Row>& results, Meta& meta,
              const RunContext& ctx) {
  meta.grain = "page";
  scan::SeenSet seen_codes, seen_names;
  PdfDocument doc(path);
  const std::string name = std::filesystem::path(path).filename().string();
  const int pages = doc.page_count();

  // Pre-pass: every page's text layer, read once and kept for the page loop.
  std::vector<PageLayer> layers(static_cast<std::size_t>(pages));
  std::vector<int> scanned;
  for (int i = 0; i < pages; ++i) {
    layers[i] = doc.layer(i);
    if (needs_ocr(layers[i])) scanned.push_back(i);
  }
  const int count = static_cast<int>(scanned.size());
  if (count && ctx.ocr)
    ctx.emit("   " + name + ": " + std::to_string(count) + " scanned page(s) to read by OCR - roughly " +
             std::to_string(ocr_minutes(count)) + " min. Stop ends the run early and keeps what was found.");

  // OCR runs ahead of the page loop on as many workers as there are cores;
  // pages are dispatched and consumed in page order, so the rows are those of
  // a reading one page at a time. A stop dispatches no further page; pages
  // already being read are finished and kept.
  int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (const char* w = std::getenv("ICD_OCR_WORKERS"))  // for measuring
    workers = std::max(1, std::atoi(w));
  std::map<int, std::future<OcrResult>> inflight;
  std::size_t next_dispatch = 0;
  int running = 0;
  int last_dispatched = -1;
  bool stop_latched = false;
  int failed = 0;
  std::string fail_reason;
  bool fail_told = false;

  auto dispatch = [&] {
    while (ctx.ocr && !stop_latched && next_dispatch < scanned.size() &&
           static_cast<int>(inflight.size()) < workers) {
      const int i = scanned[next_dispatch++];
      ctx.emit("   OCR " + name + " page " + std::to_string(i + 1) + " (" + std::to_string(++running) + "/" +
               std::to_string(count) + ")...");
      last_dispatched = i;
      try {
        auto image = std::make_shared<GrayImage>(doc.render_gray(i, OCR_DPI));
        inflight[i] = std::async(std::launch::async, [image] { return ocr_image(*image, OCR_DPI); });
      } catch (const std::exception& e) {
        std::promise<OcrResult> p;
        OcrResult r;
        r.error = e.what();
        p.set_value(r);
        inflight[i] = p.get_future();
      }
    }
  };

  for (int i = 0; i < pages; ++i) {
    if (!stop_latched && ctx.stopped()) stop_latched = true;
    if (stop_latched && i > last_dispatched) {
      meta.stopped = true;
      break;
    }
    dispatch();
    const bool scanned_page = needs_ocr(layers[i]);
    std::u32string page_text;
    std::size_t ocr_from = std::u32string::npos;
    if (scanned_page) {
      if (!ctx.ocr) continue;
      const auto it = inflight.find(i);
      if (it == inflight.end()) {  // not dispatched: a stop came first
        meta.stopped = true;
        break;
      }
      const OcrResult r = it->second.get();
      inflight.erase(it);
      if (!r.ok) {
        ++failed;
        if (fail_reason.empty()) fail_reason = r.error;
        if (!fail_told) {
          ctx.emit("   " + name + ": scanned pages could not be read by OCR (" + r.error + ")");
          fail_told = true;
        }
      }
      const std::u32string layer = text::decode_lenient_keep_bom(layers[i].text);
      page_text = std::u32string(text::trim_right(layer));
      page_text += U'\n';
      ocr_from = page_text.size();
      page_text += text::decode_lenient_keep_bom(r.text);
      // Trim both ends, keeping track of where the OCR text begins.
      const std::u32string_view whole = page_text;
      const std::u32string_view t = text::trim(whole);
      const std::size_t lead = static_cast<std::size_t>(t.data() - whole.data());
      std::u32string trimmed(t);
      ocr_from = ocr_from > lead ? ocr_from - lead : 0;
      page_text = std::move(trimmed);
      if (page_text.empty()) continue;
    } else {
      if (i % 5 == 0 || i == pages - 1)
        ctx.emit("   " + name + ": page " + std::to_string(i + 1) + " of " + std::to_string(pages));
      page_text = text::decode_lenient_keep_bom(layers[i].text);
    }
    layers[i].text.clear();
    layers[i].text.shrink_to_fit();

    const std::string label = "p" + std::to_string(i + 1);
    scan::scan_block(page_text, codes, label, results, seen_codes, scanned_page, ocr_from);
    const auto lines = text::split_lines(page_text);
    const PageStamp stamp = scan::scan_page_meta(lines);
    if (!stamp.empty()) meta.pages[label] = stamp;
    const scan::LocFor loc_for = [&label](std::size_t) { return label; };
    scan::scan_other_codes(lines, loc_for, results, seen_names, scanned_page);
    scan::scan_diagnoses(lines, codes, loc_for, results, seen_names, scanned_page);
  }
  for (auto& [page, fut] : inflight) fut.wait();  // pages read ahead of a stop

  if (count) {
    if (ctx.ocr) {
      meta.ocr_read = count;
      meta.ocr_failed = failed;
      meta.ocr_fail_reason = fail_reason;
    } else {
      meta.ocr_pages = count;
    }
  }
}

}  // namespace icd::readers
