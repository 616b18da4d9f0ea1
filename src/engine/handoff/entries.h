// The handoff entries: every retained row of the last run with its section,
// label, reason, research facts and source reference. Built once per
// document and shared by the Claim File Handoff and the export.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "run/records.h"

namespace icd::handoff {

inline constexpr std::size_t HANDOFF_FIELD_WIDTH = 19;
inline constexpr const char* HANDOFF_ORDINARY_NO_MATCH = "no mapping in the local reference";
inline constexpr const char* HANDOFF_ORDER_REASON = "appears to be an ordered laboratory test";
inline constexpr const char* HANDOFF_UNTYPED_REASON = "type not established from the record";
inline constexpr const char* HANDOFF_SNOMED_UNTYPED_REASON = "the licensed release does not type this concept";

struct Match {
  std::string dc, name, basis;
};

struct Facts {
  std::vector<Match> matches;
  std::string status;
  std::vector<std::string> lines;  // appendix field lines
};

struct Entry {
  std::string alias;
  const FileEntry* file = nullptr;
  std::size_t file_index = 0;  // 0-based position in the run's files
  std::string loc, docpage, reviewer, reviewed;
  std::string code, sys, csys, desc, repeat, date;
  bool ocr = false;
  const Row* row = nullptr;
  Facts facts;
  std::string section, label, reason, source;
};

// "label" padded to 19, " : ", value.
std::string field_line(const std::string& label, const std::string& value);

std::vector<Entry> handoff_entries(const RunRecord& run);
Facts dc_facts(const RunRecord& run, const Row& row);
std::tuple<std::string, std::string, std::string> place(const RunRecord& run, const Row& row, const Facts& facts,
                                                        const std::string& wording);
bool looks_like_an_order(const std::string& wording);
// (wording, repeat). The marker is split off only when the run collapsed
// duplicates: otherwise a "(x2)" is the record's own wording.
std::pair<std::string, std::string> split_repeat(const std::string& desc, bool unique);
std::string kind(const Entry& e);
std::vector<Entry> sorted(const std::vector<Entry>& entries);

struct DcGroup {
  std::string dc, name;
  std::vector<std::pair<const Entry*, std::string>> members;  // entry, basis
};
std::vector<DcGroup> dc_groups(const std::vector<Entry>& entries);

}  // namespace icd::handoff
