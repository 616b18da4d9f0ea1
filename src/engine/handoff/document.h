// The Claim File Handoff: a run organised for a person preparing a claim. It
// organises only; nothing is rescanned or added.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/records.h"
#include "handoff/entries.h"

namespace icd::handoff {

std::string claim_handoff_text(const core::RunRecord& run);

std::size_t column_width(const std::vector<std::string>& cells, std::size_t narrowest, std::size_t widest);
std::vector<std::string> table(const std::vector<std::vector<std::string>>& rows,
                               const std::vector<std::string>& headings, const std::vector<std::size_t>& widths,
                               const std::string& indent = "   ");

}  // namespace icd::handoff
