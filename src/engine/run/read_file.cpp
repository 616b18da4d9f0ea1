/*
 * Reads one file into its entry by joining a format's reader to a ScanSink. read_file picks the
 * format and hands over to read_file_as, which callers can also use directly when the format is
 * known.
 */
#include "run/read_file.h"

#include <algorithm>

#include "core/errors.h"
#include "readers/source.h"
#include "run/scan_sink.h"

namespace icd::run {

void read_file_as(const readers::Format& format, const std::string& path, const core::CodeList& codes,
                  const readers::ReadContext& ctx, core::FileEntry& out) {
  const std::string ext = readers::lower_extension(path);
  const bool named = std::find(format.extensions.begin(), format.extensions.end(), ext) != format.extensions.end();
  // Noted before reading starts, so the note is kept even if the reader throws.
  if (!named) out.notes.push_back({core::NoteKind::kReadByContent, {}, 0, std::string(format.name)});
  ScanSink sink(codes, out, ctx.wide_headings, ctx.icd9, [&ctx] { return ctx.stopped(); });
  format.read(readers::Source::file(path), ctx, sink);
}

void read_file(const std::string& path, const core::CodeList& codes, const readers::ReadContext& ctx,
               core::FileEntry& out) {
  const readers::Recognised r = readers::recognise(readers::Source::file(path), path);
  // Thrown before the entry is touched.
  if (!r.format) throw core::ReadError("no reader takes this kind of file");
  read_file_as(*r.format, path, codes, ctx, out);
}

}  // namespace icd::run
