// Which code list a run would use, how many codes it holds and where it came
// from: for --version, the About dialog and the message when there is none.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace icd::app {

inline constexpr const char* CODE_LIST_SOURCE_FILE = "icd10_data.source.txt";

struct CodeListInfo {
  std::optional<std::string> path;     // the list a run would read; none when no folder holds one
  std::size_t codes = 0;               // how many codes it holds
  std::string problem;                 // why it cannot be used, when it cannot
  std::string source;                  // the first line of the note beside it, if any
  std::vector<std::string> looked_in;  // every folder searched, in order
};

// Loads the list to count it: a few tens of milliseconds.
CodeListInfo code_list_info();

// "Looked in: A, B, C" for the folders searched.
std::string looked_in_text(const std::vector<std::string>& folders);

}  // namespace icd::app
