// Reading comma-separated tables as spreadsheets write them (RFC 4180):
// quoted fields may hold commas, doubled quotes and line breaks.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace icd::convert {

// One row per record, header included; a byte-order mark at the start is
// dropped, a final empty line is not a row.
std::vector<std::vector<std::string>> parse_csv(const std::string& text);

// The rows after the header, each as header -> field (missing fields empty).
std::vector<std::map<std::string, std::string>> csv_records(const std::string& text);

}  // namespace icd::convert
