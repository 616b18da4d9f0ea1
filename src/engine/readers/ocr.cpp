#include "readers/ocr.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

namespace icd::readers {
namespace {

// Idle engines; a page takes one (or creates one) and gives it back.
std::mutex g_mutex;
std::vector<std::unique_ptr<tesseract::TessBaseAPI>>& idle_engines() {
  static auto* engines = new std::vector<std::unique_ptr<tesseract::TessBaseAPI>>();
  return *engines;
}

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
  if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0)
    throw OcrError("the OCR engine could not be started: English model not found (package tesseract-ocr-eng)");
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
  std::lock_guard<std::mutex> lock(g_mutex);
  idle_engines().push_back(std::move(api));
}

}  // namespace

std::string ocr_image(const GrayImage& image, int dpi) {
  auto api = take_engine();
  api->SetImage(image.pixels.data(), image.width, image.height, 1, image.stride);
  api->SetSourceResolution(dpi);
  if (api->Recognize(nullptr) != 0) {
    api->Clear();
    give_back(std::move(api));
    throw OcrError("the OCR engine failed on the page image");
  }
  std::string text;
  // Text lines in reading order, one line feed between them: the engine's
  // plain-text output would put blank lines between paragraphs.
  std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
  if (it) {
    do {
      std::unique_ptr<char[]> line(it->GetUTF8Text(tesseract::RIL_TEXTLINE));
      if (!line) continue;
      std::string s(line.get());
      while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
      if (!text.empty()) text.push_back('\n');
      text += s;
    } while (it->Next(tesseract::RIL_TEXTLINE));
  }
  api->Clear();
  give_back(std::move(api));
  return text;
}

void ensure_ocr_environment(char** argv) {
  if (std::getenv("OMP_THREAD_LIMIT")) return;
  setenv("OMP_THREAD_LIMIT", "1", 1);
  execv("/proc/self/exe", argv);  // returns only on failure: go on as we are
}

}  // namespace icd::readers
