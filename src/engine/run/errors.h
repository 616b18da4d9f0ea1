// Failure kinds of a run. Readers may throw anything; process_file turns it
// into the file's error text. Scanners and reference loaders never throw.
#pragma once

#include <stdexcept>
#include <string>

namespace icd {

// The code list file cannot be found beside the program.
class MissingCodeListError : public std::runtime_error {
 public:
  explicit MissingCodeListError(const std::string& path)
      : std::runtime_error("icd10_data.tsv not found: " + path) {}
};

// Input the run cannot work with; the message is shown to the user as is.
class BadInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace icd
