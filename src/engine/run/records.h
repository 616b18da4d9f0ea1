// The records every reader, pass and section shares: result rows, page
// stamps, the meta record a reader fills, and the record of a run.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace icd {

// One finding. Text fields are UTF-8.
struct Row {
  std::string loc;   // "p3", "line 12", "para 4", "entry 7"
  std::string code;  // dotted ICD-10 code, the code as written, or "-"
  std::string desc;
  std::string date;  // empty when no date was chosen
  bool ocr = false;
  std::optional<std::string> sys;  // "icd10", "other", or none for a named diagnosis
  std::string csys;                // other-system rows only: "ICD-9-CM", "ICD-9", "SNOMED CT"

  bool operator==(const Row&) const = default;
};

// A page's printed page number ("2 of 5") and review stamp; each part optional.
struct PageStamp {
  std::optional<std::string> docpage;
  std::optional<std::string> reviewed;
  std::optional<std::string> reviewer;

  bool empty() const { return !docpage && !reviewed && !reviewer; }
  bool operator==(const PageStamp&) const = default;
};

// What a reader fills beside its rows. Every key is optional.
struct Meta {
  std::optional<std::string> grain;  // "page" or "file"; absent counts as "file"
  std::map<std::string, PageStamp> pages;
  std::optional<PageStamp> default_stamp;
  bool stopped = false;
  int ocr_pages = 0;  // pages needing OCR, OCR switched off
  int ocr_read = 0;   // pages found to need OCR, OCR switched on
  int ocr_failed = 0;  // of those, pages the OCR engine could not read
  std::string ocr_fail_reason;

  std::string grain_or_file() const { return grain.value_or("file"); }
};

struct FileResult {
  std::optional<std::string> error;
  std::vector<Row> rows;
  Meta meta;
};

struct FileEntry {
  std::string path;
  std::optional<std::string> error;
  std::vector<Row> rows;
  std::string grain = "file";
  std::map<std::string, PageStamp> pages;
  PageStamp default_stamp;
};

namespace reference {
struct DcReference;
struct GemReference;
struct SnomedReference;
}  // namespace reference

struct RunRecord {
  std::string target;
  std::string output;
  std::string when;
  bool stopped = false;
  bool unique = false;
  std::vector<FileEntry> files;
  std::shared_ptr<const reference::DcReference> ref;
  std::shared_ptr<const reference::GemReference> gem;
  std::shared_ptr<const reference::SnomedReference> snomed;
};

}  // namespace icd
