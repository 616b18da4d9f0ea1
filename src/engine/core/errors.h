// The failures a run reports. Everything in the engine fails by throwing one
// of these (or a standard exception); the edges turn them into report lines,
// exit statuses and status texts.
#pragma once

#include <stdexcept>
#include <string>

namespace icd::core {

// The code list file cannot be found beside the program.
class MissingCodeListError : public std::runtime_error {
 public:
  explicit MissingCodeListError(const std::string& path) : std::runtime_error("icd10_data.tsv not found: " + path) {}
};

// Input the run cannot work with; the message is shown to the user as is.
class BadInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A file the program could not read or write; the message names the file and
// the system's reason.
class IoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A document a reader cannot read; the message becomes the file's
// "could not read" line.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace icd::core
