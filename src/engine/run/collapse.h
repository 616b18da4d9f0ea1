// The duplicate collapse of one file's rows (the "collapse duplicates"
// option), and the run-wide tallies of the codes its findings carry.
#pragma once

#include <string>
#include <vector>

#include "core/records.h"

namespace icd::run {

// Within one file: the first row of each key survives, in order of first
// appearance, counting the rows it stands for. The key is the code text, or,
// for a named diagnosis, the lower-cased name.
std::vector<core::Row> collapse_duplicates(const std::vector<core::Row>& rows);

// Drops every bare three-character category of which a more specific code was
// also extracted; order and repeats are kept otherwise.
std::vector<std::string> consolidate_codes(const std::vector<std::string>& codes);

// Rows and codes of the files that were read, each code once in order of
// first appearance, and the consolidated ICD-10 list.
core::CodeTallies tally_codes(const std::vector<core::FileEntry>& files);

}  // namespace icd::run
