// The OCR module: Tesseract with its English model. Engines belong to a set
// the caller opens and closes; a page takes an idle engine of the set (or
// creates one) and gives it back, so a set grows to the pages read at once.
#ifdef _WIN32
#include <windows.h>
#endif
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "readers/ocr_module.h"

namespace icd::readers {
struct OcrEngineSet {
  std::mutex mutex;
  std::vector<std::unique_ptr<tesseract::TessBaseAPI>> idle;
};
}  // namespace icd::readers

namespace {

using icd::readers::OcrEngineSet;
using icd::readers::OcrImageView;
using icd::readers::OcrOutput;
using icd::readers::OcrRecipe;
using icd::readers::OcrWord;

// Settings under measurement (ICD_OCR_TUNING="psm=6,invert=0"); the defaults
// are the ones in use. On the bench's scans (bench/scan_bench.sh tuning) a
// single text block (psm 6) was faster but lost codes; inverted-text
// detection off kept every code, but its speed-up did not stand out from the
// noise of a shared machine, so it stays on (it also reads light text on
// dark bands).
struct Tuning {
  int psm = tesseract::PSM_AUTO;
  bool invert = true;
};

Tuning tuning() {
  Tuning t;
  const char* env = std::getenv("ICD_OCR_TUNING");
  if (!env) return t;
  const std::string s(env);
  if (const auto at = s.find("psm="); at != std::string::npos) t.psm = std::atoi(s.c_str() + at + 4);
  if (s.find("invert=0") != std::string::npos) t.invert = false;
  if (s.find("invert=1") != std::string::npos) t.invert = true;
  return t;
}

bool is_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

#ifdef _WIN32
// The tessdata folder beside this module, where the installer puts the model.
std::string own_tessdata() {
  HMODULE self = nullptr;
  char name[MAX_PATH] = {};
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&own_tessdata), &self) ||
      GetModuleFileNameA(self, name, MAX_PATH) == 0)
    return "tessdata";
  return (std::filesystem::path(name).parent_path() / "tessdata").string();
}
#endif

// Where the engines find eng.traineddata, as Tesseract looks for it.
std::string model_path() {
  std::vector<std::string> dirs;
  if (const char* p = std::getenv("TESSDATA_PREFIX"); p && *p) {
    dirs = {std::string(p), std::string(p) + "/tessdata"};
  } else {
#ifdef _WIN32
    dirs = {own_tessdata()};
#else
    dirs = {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata", "/usr/share/tessdata"};
#endif
  }
  for (const std::string& d : dirs)
    if (is_file(d + "/eng.traineddata")) return d + "/eng.traineddata";
  return {};
}

// Null when the English model cannot be loaded.
std::unique_ptr<tesseract::TessBaseAPI> take_engine(OcrEngineSet& set) {
  {
    std::lock_guard<std::mutex> lock(set.mutex);
    if (!set.idle.empty()) {
      auto e = std::move(set.idle.back());
      set.idle.pop_back();
      return e;
    }
  }
  auto api = std::make_unique<tesseract::TessBaseAPI>();
#ifdef _WIN32
  // Tesseract would look beside the program file; the model is beside this module.
  const std::string model = model_path();
  const std::string data_dir = model.empty() ? std::string() : std::filesystem::path(model).parent_path().string();
  if (api->Init(data_dir.empty() ? nullptr : data_dir.c_str(), "eng", tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
#else
  if (api->Init(nullptr, "eng", tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
#endif
  const Tuning t = tuning();
  api->SetPageSegMode(static_cast<tesseract::PageSegMode>(t.psm));
  api->SetVariable("tessedit_do_invert", t.invert ? "1" : "0");
  return api;
}

void give_back(OcrEngineSet& set, std::unique_ptr<tesseract::TessBaseAPI> api) {
  api->Clear();
  std::lock_guard<std::mutex> lock(set.mutex);
  set.idle.push_back(std::move(api));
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

// Text lines in reading order, and the words with their boxes when asked
// for, each placed in the text as its line is made of it. The text is taken
// line by line whether or not words are wanted, so a page's text is the same
// for a run and for the evidence of a finding.
void collect(tesseract::TessBaseAPI& api, bool with_words, OcrOutput& out) {
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it) return;
  int line = -1;
  std::size_t line_start = 0, cursor = 0;
  do {
    if (it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      if (auto text = text_at(*it, tesseract::RIL_TEXTLINE)) {
        line = append_line(out.text, *text);
        line_start = cursor = out.text.size() - text->size();
      }
    }
    if (!with_words) continue;
    auto word = text_at(*it, tesseract::RIL_WORD);
    if (!word || word->empty()) continue;
    OcrWord w;
    // The line's text is its words joined: each word stands after the one before.
    const std::size_t at = line < 0 ? std::string::npos : out.text.find(*word, std::max(cursor, line_start));
    if (at != std::string::npos) {
      w.begin = static_cast<long>(at);
      cursor = at + word->size();
    }
    w.text = std::move(*word);
    it->BoundingBox(tesseract::RIL_WORD, &w.x0, &w.y0, &w.x1, &w.y1);
    w.line = std::max(line, 0);
    w.confidence = it->Confidence(tesseract::RIL_WORD);
    out.words.push_back(std::move(w));
  } while (it->Next(tesseract::RIL_WORD));
}

}  // namespace

ICD_OCR_ENTRY OcrEngineSet* icd_ocr_open() noexcept {
  // Leptonica's own messages (image formats it was built without, on
  // Windows) would reach the user's terminal; what matters is reported.
  setMsgSeverity(L_SEVERITY_NONE);
  try {
    return new OcrEngineSet;
  } catch (...) {
    return nullptr;
  }
}

ICD_OCR_ENTRY void icd_ocr_close(OcrEngineSet* set) noexcept { delete set; }

ICD_OCR_ENTRY void icd_ocr_recipe(OcrRecipe& out) noexcept {
  try {
    const Tuning t = tuning();
    out.engine_version = std::string("tesseract ") + tesseract::TessBaseAPI::Version() + " lstm psm " +
                         std::to_string(t.psm) + (t.invert ? " invert" : " no-invert");
    out.model_path = model_path();
  } catch (...) {
  }
}

ICD_OCR_ENTRY void icd_ocr_recognise(OcrEngineSet& set, const OcrImageView& image, bool with_words,
                                     OcrOutput& out) noexcept {
  try {
    auto api = take_engine(set);
    if (!api) {
      out.error = "the OCR engine could not be started: English model not found (package tesseract-ocr-eng)";
      return;
    }
    api->SetImage(image.pixels, image.width, image.height, 1, image.stride);
    api->SetSourceResolution(image.dpi);
    if (api->Recognize(nullptr) != 0) {
      give_back(set, std::move(api));
      out.error = "the OCR engine failed on the page image";
      return;
    }
    collect(*api, with_words, out);
    give_back(set, std::move(api));
  } catch (const std::bad_alloc&) {
    out.error = "not enough memory to read the page by OCR";
  } catch (const std::exception& e) {
    out.error = std::string("the OCR engine failed: ") + e.what();
  }
}
