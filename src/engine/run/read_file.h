// Reading one file as a run does: its format told by its content or name,
// its reader handing blocks to the run's sink.
#pragma once

#include <string>

#include "core/code_list.h"
#include "core/records.h"
#include "readers/format.h"
#include "readers/reader.h"

namespace icd::run {

// Reads the file at `path` as `format` into `out`: its findings in reading
// order, the rest of what its reader learned (grain, stamps, OCR tally,
// notes, a stop). A file its name does not say to be of that format is noted
// so. Throws core::ReadError (or any exception) for a file that cannot be
// read.
void read_file_as(const readers::Format& format, const std::string& path, const core::CodeList& codes,
                  const readers::ReadContext& ctx, core::FileEntry& out);

// The same, the format told by the file's content or name; throws
// core::ReadError when no reader takes it.
void read_file(const std::string& path, const core::CodeList& codes, const readers::ReadContext& ctx,
               core::FileEntry& out);

}  // namespace icd::run
