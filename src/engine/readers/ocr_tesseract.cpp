// The OCR module: Tesseract with its English model. Engines are created on
// first need, kept for the life of the process, one per concurrent page.
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "readers/ocr_module.h"

namespace {

using icd::readers::OcrImageView;
using icd::readers::OcrOutput;
using icd::readers::OcrWord;

// Idle engines; a page takes one (or creates one) and gives it back.
std::mutex g_mutex;
std::vector<std::unique_ptr<tesseract::TessBaseAPI>>& idle_engines() {
  static auto* engines = new std::vector<std::unique_ptr<tesseract::TessBaseAPI>>();
  return *engines;
}

// Null when the English model cannot be loaded.
std::unique_ptr<tesseract::TessBaseAPI> take_engine() {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& idle = idle_engines();
    if (!idle.empty()) {
      auto e = std::move(idle.back());
      idle.pop_back();
      return e;
    }
  }
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
  // Engines are ended before the engine library's own caches go away at exit;
  // registered after the first engine exists, so it runs before them.
  static std::once_flag registered;
  std::call_once(registered, [] {
    std::atexit([] {
      std::lock_guard<std::mutex> lock(g_mutex);
      idle_engines().clear();
    });
  });
  api->SetPageSegMode(tesseract::PSM_AUTO);
  return api;
}

void give_back(std::unique_ptr<tesseract::TessBaseAPI> api) {
  api->Clear();
  std::lock_guard<std::mutex> lock(g_mutex);
  idle_engines().push_back(std::move(api));
}

// The text of one level at the iterator, without its trailing line feed;
// nullopt when the engine has none.
std::optional<std::string> text_at(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  std::unique_ptr<char[]> raw(it.GetUTF8Text(level));
  if (!raw) return std::nullopt;
  std::string s(raw.get());
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// Appends a recognised line: one line feed between lines (the engine's own
// plain-text output would put blank lines between paragraphs). Returns the
// index of the line the text went into.
int append_line(std::string& text, const std::string& line) {
  if (!text.empty()) text.push_back('\n');
  text += line;
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

// Text lines in reading order, and the words with their boxes when asked for.
void collect(tesseract::TessBaseAPI& api, bool with_words, OcrOutput& out) {
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return;
  if (!with_words) {
    do {
      if (auto line = text_at(*it, tesseract::RIL_TEXTLINE)) append_line(out.text, *line);
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return;
  }
  int line = 0;
  std::size_t cursor = 0;  // words are looked for in their line, each after the last
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE))
      if (auto text = text_at(*it, tesseract::RIL_TEXTLINE)) {
        line = append_line(out.text, *text);
        cursor = out.text.size() - text->size();
      }
    auto word = text_at(*it, tesseract::RIL_WORD);
    if (!word || word->empty()) continue;
    OcrWord w;
    w.text = std::move(*word);
    it->BoundingBox(tesseract::RIL_WORD, &w.x0, &w.y0, &w.x1, &w.y1);
    w.line = line;
    w.confidence = it->Confidence(tesseract::RIL_WORD);
    if (const std::size_t at = out.text.find(w.text, cursor); at != std::string::npos) {
      w.begin = static_cast<long>(at);
      cursor = at + w.text.size();
    }
    out.words.push_back(std::move(w));
  } while (it->Next(tesseract::RIL_WORD));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void icd_ocr_recognise(const OcrImageView& image, bool with_words,
                                                                         OcrOutput& out) noexcept {
  try {
    auto api = take_engine();
    if (!api) {
      out.error = "the OCR engine could not be started: English model not found (package tesseract-ocr-eng)";
      return;
    }
    api->SetImage(image.pixels, image.width, image.height, 1, image.stride);
    api->SetSourceResolution(image.dpi);
    if (api->Recognize(nullptr) != 0) {
      give_back(std::move(api));
      out.error = "the OCR engine failed on the page image";
      return;
    }
    collect(*api, with_words, out);
    give_back(std::move(api));
  } catch (const std::bad_alloc&) {
    out.error = "not enough memory to read the page by OCR";
  } catch (const std::exception& e) {
    out.error = std::string("the OCR engine failed: ") + e.what();
  }
}
