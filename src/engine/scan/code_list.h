// The official ICD-10-CM code list: dotless code -> description.
#pragma once

#include <string>
#include <unordered_map>

namespace icd {

using CodeList = std::unordered_map<std::string, std::string>;

inline constexpr const char* CODE_LIST_FILE = "icd10_data.tsv";

// Reads icd10_data.tsv in `base_dir`. Throws MissingCodeListError when the file
// does not exist, BadInputError with the decoder's message when it is not
// UTF-8, std::runtime_error for any other read failure.
CodeList load_codes(const std::string& base_dir);

// Parses the file's bytes (already known to be UTF-8).
CodeList parse_codes(const std::string& bytes);

}  // namespace icd
