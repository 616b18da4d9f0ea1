// Where a run's report may go, and where a stopped run's report goes.
#include "run/report_path.h"

#include <filesystem>

#include "core/errors.h"
#include "core/file_io.h"
#include "core/system.h"
#include "report/report.h"
#include "run/own_output.h"
#include "text/utf.h"

namespace icd::run {
namespace fs = std::filesystem;

namespace {

// What a path names when that is not a regular file; empty when it is one.
std::string not_regular(const fs::file_status& s) {
  switch (s.type()) {
    case fs::file_type::regular: return {};
    case fs::file_type::directory: return "a folder";
    case fs::file_type::symlink: return "a link";
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::block:
    case fs::file_type::character: return "a device";
    default: return "not a regular file";
  }
}

bool same_file(const fs::path& a, const std::string& path) {
  std::error_code ec;
  return fs::equivalent(a, core::sys::path(path), ec) && !ec;
}

}  // namespace

void check_report_path(const std::string& output, const std::vector<Gathered>& files) {
  std::error_code ec;
  const fs::path out = core::sys::path(output);
  const fs::file_status s = fs::symlink_status(out, ec);
  if (ec || s.type() == fs::file_type::not_found) return;
  const std::string what = not_regular(s);
  if (!what.empty())
    throw core::BadInputError("The report cannot be written to " + text::printable(output) + ": it is " + what +
                              ", not a file. Choose a file name for the report (-o).");
  for (const Gathered& g : files)
    if (!g.unread && same_file(out, g.path))
      throw core::BadInputError("The report cannot be written to " + text::printable(output) +
                                ": it is one of the records this run reads, and would be overwritten. Choose "
                                "another name for the report (-o).");
}

std::string partial_report_path(const std::string& output) {
  const fs::path p = core::sys::path(output);
  return core::sys::text(p.parent_path() / (core::sys::text(p.stem()) + "_partial" + core::sys::text(p.extension())));
}

std::string report_destination(const std::string& output, bool stopped) {
  if (!stopped) return output;
  // A report of an earlier stopped run may be replaced; a complete one may not.
  const auto head = core::read_head(output, OWN_OUTPUT_HEAD);
  if (!head || head->empty()) return output;
  if (head->find(report::STOPPED_LINE) != std::string::npos) return output;
  return partial_report_path(output);
}

}  // namespace icd::run
