// The failures a run reports. Everything in the engine fails by throwing one
// of these (or a standard exception); the edges turn them into report lines,
// exit statuses and status texts.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>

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

// A file the program could not open, read or write. The message reads
// "cannot {action} {path}: {reason}", the reason being the system's.
class IoError : public std::runtime_error {
 public:
  IoError(std::string action, std::string path, std::string reason)
      : std::runtime_error("cannot " + action + " " + path + ": " + reason),
        action_(std::move(action)),
        path_(std::move(path)),
        reason_(std::move(reason)) {}
  const std::string& action() const { return action_; }  // "open", "read" or "write"
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string action_, path_, reason_;
};

// A document a reader cannot read; the message becomes the file's
// "could not read" line.
class ReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace icd::core
