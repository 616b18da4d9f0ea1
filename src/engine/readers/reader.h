// What every reader shares: what it may see of the run (the OCR switch, the
// observer for progress and stop) and the one signature readers have.
#pragma once

#include <string>

#include "core/code_list.h"
#include "core/file_types.h"
#include "core/observer.h"
#include "core/records.h"

namespace icd::readers {

struct ReadContext {
  bool ocr = true;
  core::RunObserver* observer = nullptr;  // none: standard error, never stopped

  void emit(const std::string& line) const { (observer ? *observer : core::default_observer()).progress(line); }
  bool stopped() const { return observer && observer->stop_requested(); }
};

// Reads one file: appends its findings to `out.rows` in reading order and
// fills the rest of `out` (grain, stamps, OCR tally, stopped). Throws
// core::ReadError (or any exception) for a file it cannot read.
using Reader = void (*)(const std::string& path, const core::CodeList& codes, const ReadContext& ctx,
                        core::FileEntry& out);

void read_text(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out);
void read_html(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out);
void read_docx(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out);
void read_cda(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out);
void read_pdf(const std::string& path, const core::CodeList& codes, const ReadContext& ctx, core::FileEntry& out);

// The reader for a kind of file.
Reader reader_for(core::FileKind kind);

}  // namespace icd::readers
