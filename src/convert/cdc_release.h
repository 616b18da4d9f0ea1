// Converting the CDC's public ICD-10-CM release files to icd10_data.tsv.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace icd::convert {

using Entries = std::vector<std::pair<std::string, std::string>>;  // code, description

// The fixed-width order file: order number (1-5), code (7-13), header flag
// (15), short description (17-76), long description (78-). Headers are kept,
// so three-character categories are present.
Entries parse_order_file(const std::string& text);

// The plain codes file: the code, white space, the long description.
Entries parse_codes_file(const std::string& text);

// The order file's entries, then codes-file entries it lacks, as TSV lines.
std::string to_tsv(const Entries& order, const Entries& codes);

// Text of a release file as UTF-8 (Latin-1 when it is not valid UTF-8).
std::string as_utf8(const std::string& bytes);

}  // namespace icd::convert
