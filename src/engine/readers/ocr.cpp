/*
 * Reaches the OCR module through function pointers resolved once per process. Both read() and
 * recipe() go through that one lookup: read() also opens an engine set on its first call, hands
 * the set to the module with each image, and the destructor closes it. A failed load or open is
 * kept as text and thrown again by each later read(), with no second attempt.
 */
#include "readers/ocr.h"

#include <cstdlib>
#include <filesystem>

#include "core/content_hash.h"
#include "core/system.h"

namespace icd::readers {
namespace {

// The module lies beside the engine library.
std::string module_path() {
  const std::string engine = core::sys::module_file(reinterpret_cast<const void*>(&prepare_ocr_environment));
  if (engine.empty()) return OCR_MODULE_FILE;
  return core::sys::text(core::sys::path(engine).parent_path() / OCR_MODULE_FILE);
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
    // Must come before load_library(), since the thread limit is read while the module loads. It
    // is repeated here for a process that did not call it earlier.
    prepare_ocr_environment();
    const std::string path = module_path();
    std::string why;
    void* handle = core::sys::load_library(path, why);
    if (!handle) {
      m.error = "the OCR engine could not be loaded (" + why + ")";
      return;
    }
    m.open = reinterpret_cast<OcrOpenFn>(core::sys::library_symbol(handle, OCR_OPEN_SYMBOL));
    m.close = reinterpret_cast<OcrCloseFn>(core::sys::library_symbol(handle, OCR_CLOSE_SYMBOL));
    m.recognise = reinterpret_cast<OcrRecogniseFn>(core::sys::library_symbol(handle, OCR_RECOGNISE_SYMBOL));
    m.recipe = reinterpret_cast<OcrRecipeFn>(core::sys::library_symbol(handle, OCR_RECIPE_SYMBOL));
    // All four entry points must be present. read() tests only `open`, so clearing that one
    // pointer is enough to make it refuse the module and report `error`.
    if (!m.open || !m.close || !m.recognise || !m.recipe) {
      m.open = nullptr;
      m.error = "the OCR engine could not be loaded (" + path + " is not the OCR module)";
    }
  });
  return m;
}

// "size:sha256" of a file; "none" when it cannot be read.
std::string file_fingerprint(const std::string& path) {
  // The size query reports failure through `ec`, while hashing may throw; both end as "none", so
  // recipe() still gets a string.
  std::error_code ec;
  const auto size = std::filesystem::file_size(core::sys::path(path), ec);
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
  // A non-null set_ proves that the module loaded with all four symbols, so `close` can be called
  // without a test.
  if (set_) module().close(set_);
}

OcrOutput OcrEngines::read(const GrayImage& image, int dpi) {
  const Module& m = module();
  // Threads that arrive together wait here until the first has finished, so set_ and error_ can be
  // read below without a lock.
  std::call_once(opened_, [&] {
    if (m.open) set_ = m.open();
    error_ = !m.open ? m.error : !set_ ? std::string("not enough memory to start the OCR engine") : std::string();
  });
  if (!set_) throw OcrError(error_);
  OcrOutput out;
  const OcrImageView view{image.pixels.data(), image.width, image.height, image.stride, dpi};
  m.recognise(*set_, view, true, out);
  // The entry points are noexcept, so a failure comes back as text in `out` and becomes an
  // exception only on this side.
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
    // The fingerprint makes a model replaced under the same path change the recipe, and with it
    // the cache keys. With no model found the string ends in "||none".
    recipe_ = r.engine_version + "|" + r.model_path + "|" + file_fingerprint(r.model_path);
  });
  return recipe_;
}

void prepare_ocr_environment() { core::sys::set_env_default("OMP_THREAD_LIMIT", "1"); }

}  // namespace icd::readers
