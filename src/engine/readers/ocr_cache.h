// What OCR read on a page, kept in the per-user folder so a page is
// recognised once: a re-run of a folder, and the evidence of a finding, take
// it from here. The entries hold the text of medical records, so the folder
// is the user's alone (0700, files 0600). An entry is keyed by the file's
// content, the page, the resolution and everything about the engine that
// changes what it reads; one that does not check out is ignored and removed.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "readers/ocr_module.h"

namespace icd::readers {

inline constexpr std::uint64_t OCR_CACHE_DEFAULT_LIMIT = 200ull << 20;
inline constexpr const char* OCR_CACHE_DIR_NAME = "ocr_cache";

struct CachedPage {
  bool blank = false;  // no ink worth reading; never sent to the engine
  std::string text;    // as OcrOutput::text
  std::vector<OcrWord> words;
};

class OcrCache {
 public:
  // `limit`: bytes the entries may take; the oldest used go first.
  OcrCache(std::string dir, std::uint64_t limit = OCR_CACHE_DEFAULT_LIMIT);

  const std::string& dir() const { return dir_; }

  // The key of a page: file content digest, 0-based page, resolution asked
  // for, and the engine's recipe (OcrEngines::recipe()).
  static std::string key(const std::string& file_digest, int page, int dpi, const std::string& recipe);

  // No value when there is no entry or it does not check out.
  std::optional<CachedPage> load(const std::string& key) const;
  // Failures to write cost only the entry.
  void store(const std::string& key, const CachedPage& page) const;
  // Drops the entries used longest ago until the rest fit the limit.
  void trim() const;
  // Trims when an entry was stored since the last time: a run that read no
  // page by OCR does not go through a folder of thousands of entries.
  void trim_if_grown() const;

 private:
  std::string dir_;
  std::uint64_t limit_;
  mutable std::atomic<bool> grown_{false};
};

// The cache folder in the per-user folder; no value when that has no place.
std::optional<std::string> default_ocr_cache_dir();

// Removes every entry of the folder. Returns the entries removed; throws
// core::IoError when the folder cannot be emptied.
std::size_t clear_ocr_cache(const std::string& dir);

}  // namespace icd::readers
