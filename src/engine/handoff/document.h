// The Claim File Handoff: the last run organised for a person preparing a
// claim. It organises only; nothing is rescanned or added.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "handoff/entries.h"
#include "run/records.h"

namespace icd::handoff {

// Throws BadInputError when there is no completed run.
std::string claim_handoff_text(const RunRecord* run = nullptr);

std::size_t column_width(const std::vector<std::string>& cells, std::size_t narrowest, std::size_t widest);
std::vector<std::string> table(const std::vector<std::vector<std::string>>& rows,
                               const std::vector<std::string>& headings, const std::vector<std::size_t>& widths,
                               const std::string& indent = "   ");
std::vector<std::string> entry_rows(const std::vector<Entry>& entries, const std::string& extra_heading = "",
                                    const std::function<std::string(const Entry&)>& extra = nullptr);

}  // namespace icd::handoff
