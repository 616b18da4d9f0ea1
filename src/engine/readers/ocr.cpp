#include "readers/ocr.h"

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>

#include "core/content_hash.h"

namespace icd::readers {
namespace {

// The module lies beside the engine library.
std::string module_path() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&prepare_ocr_environment), &info) == 0 || !info.dli_fname) return OCR_MODULE_FILE;
  return (std::filesystem::path(info.dli_fname).parent_path() / OCR_MODULE_FILE).string();
}

// The module's entry points. The library stays loaded once loaded (unloading
// Tesseract is not safe); it holds no state, so that is all a process keeps.
struct Module {
  OcrOpenFn open = nullptr;
  OcrCloseFn close = nullptr;
  OcrRecogniseFn recognise = nullptr;
  OcrRecipeFn recipe = nullptr;
  std::string error;
};

const Module& module() {
  static Module m;
  static std::once_flag once;
  std::call_once(once, [] {
    prepare_ocr_environment();
    const std::string path = module_path();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      m.error = "the OCR engine could not be loaded (" + std::string(why ? why : path) + ")";
      return;
    }
    m.open = reinterpret_cast<OcrOpenFn>(dlsym(handle, OCR_OPEN_SYMBOL));
    m.close = reinterpret_cast<OcrCloseFn>(dlsym(handle, OCR_CLOSE_SYMBOL));
    m.recognise = reinterpret_cast<OcrRecogniseFn>(dlsym(handle, OCR_RECOGNISE_SYMBOL));
    m.recipe = reinterpret_cast<OcrRecipeFn>(dlsym(handle, OCR_RECIPE_SYMBOL));
    if (!m.open || !m.close || !m.recognise || !m.recipe) {
      m.open = nullptr;
      m.error = "the OCR engine could not be loaded (" + path + " is not the OCR module)";
    }
  });
  return m;
}

// "size:sha256" of a file; "none" when it cannot be read.
std::string file_fingerprint(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (path.empty() || ec) return "none";
  try {
    return std::to_string(size) + ":" + core::sha256_file(path);
  } catch (const std::exception&) {
    return "none";
  }
}

}  // namespace

OcrEngines::OcrEngines() = default;

OcrEngines::~OcrEngines() {
  if (set_) module().close(set_);
}

OcrOutput OcrEngines::read(const GrayImage& image, int dpi) {
  const Module& m = module();
  std::call_once(opened_, [&] {
    if (m.open) set_ = m.open();
    error_ = !m.open ? m.error : !set_ ? std::string("not enough memory to start the OCR engine") : std::string();
  });
  if (!set_) throw OcrError(error_);
  OcrOutput out;
  const OcrImageView view{image.pixels.data(), image.width, image.height, image.stride, dpi};
  m.recognise(*set_, view, true, out);
  if (!out.error.empty()) throw OcrError(out.error);
  return out;
}

const std::string& OcrEngines::recipe() {
  std::call_once(described_, [this] {
    const Module& m = module();
    if (!m.recipe) {
      recipe_ = "no OCR module";
      return;
    }
    OcrRecipe r;
    m.recipe(r);
    recipe_ = r.engine_version + "|" + r.model_path + "|" + file_fingerprint(r.model_path);
  });
  return recipe_;
}

void prepare_ocr_environment() { setenv("OMP_THREAD_LIMIT", "1", 0); }

}  // namespace icd::readers
