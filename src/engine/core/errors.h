// The failures a run reports. Everything in the engine fails by throwing one
// of these (or a standard exception); the edges turn them into report lines,
// exit statuses and status texts.
#pragma once

#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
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

// What stood in a reader's way, as the document libraries tell failures apart.
enum class ReadFailure : unsigned char {
  kDamaged,  // the document is not what it claims to be, or is broken
  kMemory,   // it needs more memory than the limit allows
  kTime,     // it takes longer than its limit
  kOther,
};

// A document a reader cannot read (or a page of one); the message becomes
// the file's "could not read" line.
class ReadError : public std::runtime_error {
 public:
  explicit ReadError(const std::string& reason, ReadFailure kind = ReadFailure::kDamaged)
      : std::runtime_error(reason), reason_(reason), kind_(kind) {}
  // What was being done ("cannot read"), on which page (0: the document as a
  // whole), and why: "cannot read page 3: {reason}".
  ReadError(const std::string& doing, int page, const std::string& reason, ReadFailure kind)
      : std::runtime_error(doing + (page > 0 ? " page " + std::to_string(page) : std::string()) + ": " + reason),
        reason_(reason),
        kind_(kind),
        page_(page) {}

  const std::string& reason() const { return reason_; }
  ReadFailure kind() const { return kind_; }
  int page() const { return page_; }

 private:
  std::string reason_;
  ReadFailure kind_;
  int page_ = 0;
};

// The system's reason for `err` in plain words where its own are cryptic
// ("File name too long", "Resource temporarily unavailable"); else its own.
std::string plain_system_reason(int err);

// A failure in plain words: running out of memory or of threads says so,
// not "std::bad_alloc" or "Resource temporarily unavailable".
inline std::string plain_failure(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "the program ran out of memory (is a memory limit set?)";
  if (const auto* s = dynamic_cast<const std::system_error*>(&e))
    for (const std::errc c :
         {std::errc::resource_unavailable_try_again, std::errc::not_enough_memory, std::errc::filename_too_long})
      if (s->code() == c) return plain_system_reason(static_cast<int>(c));
  return e.what();
}

}  // namespace icd::core
