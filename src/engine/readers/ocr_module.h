// The boundary between the engine and its OCR module (libicd_ocr.so, which
// wraps Tesseract). The module is loaded on the first scanned page, so a run
// that reads no scans never loads Tesseract and the libraries it pulls in.
// The module keeps no state of its own: its engines belong to a set the
// caller opens and closes.
#pragma once

#include <string>
#include <vector>

namespace icd::readers {

// An 8-bit gray image the module reads; it does not keep the pixels.
struct OcrImageView {
  const unsigned char* pixels = nullptr;
  int width = 0, height = 0, stride = 0;
  int dpi = 0;
};

// One recognised word and its box in image pixels (x1, y1 exclusive).
struct OcrWord {
  std::string text;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int line = 0;          // 0-based index of its line in OcrOutput::text
  float confidence = 0;  // the recogniser's, 0 to 100
  long begin = -1;       // byte offset of the word in OcrOutput::text; -1 when not found there
};

struct OcrOutput {
  std::string text;            // text lines in reading order, joined by "\n"
  std::vector<OcrWord> words;  // filled only when asked for
  std::string error;           // non-empty when the page could not be read
};

// What the module reads with: everything besides the pixels that changes
// what it reads.
struct OcrRecipe {
  std::string engine_version;
  std::string model_path;  // the English model the engines load; empty when none was found
};

// A set of engines, one per page being read at once; closing it ends them.
struct OcrEngineSet;

// The module's entry points, looked up by these names.
#ifdef _WIN32
inline constexpr const char* OCR_MODULE_FILE = "libicd_ocr.dll";
#define ICD_OCR_ENTRY extern "C" __declspec(dllexport)
#else
inline constexpr const char* OCR_MODULE_FILE = "libicd_ocr.so";
#define ICD_OCR_ENTRY extern "C" __attribute__((visibility("default")))
#endif
inline constexpr const char* OCR_OPEN_SYMBOL = "icd_ocr_open";
inline constexpr const char* OCR_CLOSE_SYMBOL = "icd_ocr_close";
inline constexpr const char* OCR_RECOGNISE_SYMBOL = "icd_ocr_recognise";
inline constexpr const char* OCR_RECIPE_SYMBOL = "icd_ocr_recipe";
using OcrOpenFn = OcrEngineSet* (*)() noexcept;
using OcrCloseFn = void (*)(OcrEngineSet* set) noexcept;
using OcrRecogniseFn = void (*)(OcrEngineSet& set, const OcrImageView& image, bool with_words, OcrOutput& out) noexcept;
using OcrRecipeFn = void (*)(OcrRecipe& out) noexcept;

}  // namespace icd::readers
