#include "readers/ocr.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace icd::readers {
namespace {

// The module lies beside the engine library.
std::string module_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&ocr_image), &info) == 0 || !info.dli_fname) return OCR_MODULE_FILE;
  return (std::filesystem::path(info.dli_fname).parent_path() / OCR_MODULE_FILE).string();
}

// The module's entry point, loaded once; null (with the reason) when it
// cannot be loaded.
struct Loaded {
  OcrRecogniseFn recognise = nullptr;
  std::string error;
};

const Loaded& module() {
  static Loaded loaded;
  static std::once_flag once;
  std::call_once(once, [] {
    prepare_ocr_environment();
    const std::string path = module_path();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      loaded.error = "the OCR engine could not be loaded (" + std::string(why ? why : path) + ")";
      return;
    }
    loaded.recognise = reinterpret_cast<OcrRecogniseFn>(dlsym(handle, OCR_RECOGNISE_SYMBOL));
    if (!loaded.recognise) loaded.error = "the OCR engine could not be loaded (" + path + " is not the OCR module)";
  });
  return loaded;
}

OcrOutput recognise(const GrayImage& image, int dpi, bool with_words) {
  const Loaded& m = module();
  if (!m.recognise) throw OcrError(m.error);
  OcrOutput out;
  const OcrImageView view{image.pixels.data(), image.width, image.height, image.stride, dpi};
  m.recognise(view, with_words, out);
  if (!out.error.empty()) throw OcrError(out.error);
  return out;
}

}  // namespace

std::string ocr_image(const GrayImage& image, int dpi) { return recognise(image, dpi, false).text; }

OcrOutput ocr_words(const GrayImage& image, int dpi) { return recognise(image, dpi, true); }

void prepare_ocr_environment() { setenv("OMP_THREAD_LIMIT", "1", 0); }

}  // namespace icd::readers
