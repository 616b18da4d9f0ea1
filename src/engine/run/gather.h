// The sorted list of what a run reads under its target: the files, and the
// entries that cannot be read as files, each with the reason.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace icd::run {

struct Gathered {
  std::string path;                   // the target as given, joined with the names below it
  std::optional<std::string> unread;  // why this entry cannot be read as a file
  bool earlier_output = false;        // a report, handoff or export this tool wrote
};

// The reason given for an earlier output of the tool found among the records.
inline constexpr const char* EARLIER_OUTPUT_REASON = "written by this tool (a report, handoff or export), not a record";

// Files under `target` (itself, when it is a file) in plain character order
// of their paths. The tool's earlier outputs are listed, unread, with the
// reason (a single target that is one: nothing); so are folders that cannot
// be listed; so are names of types no reader takes and "~$" lock files.
// Links to files are followed; links to folders are not. Named pipes,
// devices, sockets, broken links and link loops are listed with the reason
// and never opened.
std::vector<Gathered> gather(const std::string& target);

}  // namespace icd::run
