// Whole-file and head-of-file reads, and the report-style text write.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace icd::core {

// Reads the whole file; throws IoError with the system's
// description ("{path}: No such file or directory") on failure.
std::string read_file(const std::string& path);

// Reads the whole file into a buffer that the caller reuses (it only grows);
// the result views it. Throws as read_file does.
std::string_view read_file_into(const std::string& path, std::string& buffer);

// Reads the whole file a piece at a time, handing each piece to `take` (the
// last one with `last` true). Returns the file's size as it was opened.
// Throws as read_file does.
std::size_t read_file_pieces(const std::string& path, const std::function<void(std::string_view, bool last)>& take);

// Reads at most `limit` bytes from the start; no value when the file cannot be
// opened or read.
std::optional<std::string> read_head(const std::string& path, std::size_t limit);

// Replaces the file with `text` (UTF-8, no byte-order mark, each line feed
// stored as the platform's line break) by writing a new
// file beside it and renaming that into place. Throws IoError with the
// system's description on failure; the earlier file is then untouched. An
// earlier file's permissions are kept; a new file is private to the user.
void write_file(const std::string& path, const std::string& text);

// Files replaced together (a report and the documents beside it): each is
// written whole beside its place, and only then are all renamed into place.
// Copies never committed are removed.
class ReplaceTogether {
 public:
  ReplaceTogether() = default;
  ReplaceTogether(const ReplaceTogether&) = delete;
  ReplaceTogether& operator=(const ReplaceTogether&) = delete;
  ~ReplaceTogether();

  // Writes `text` beside `path`; throws IoError as write_file does.
  // `private_file`: 0600 whatever an earlier copy's mode was.
  void stage(const std::string& path, const std::string& text, bool private_file = false);
  // Renames every staged copy into place.
  void commit();

  struct Staged {
    std::string path, temp;
  };

 private:
  std::vector<Staged> staged_;
};

// write_file() for the program's own records of one account (the acceptance
// record, the settings): readable and writable by that account only (0600).
void write_private_file(const std::string& path, const std::string& text);

// write_private_file() for bytes that are not text: written exactly as given.
void write_private_bytes(const std::string& path, std::string_view bytes);

// A new, empty file beside `path` under a fresh name, for a writer that opens
// files by name itself; returns that name. Throws IoError as write_file does.
std::string reserve_beside(const std::string& path);

// Throws IoError unless a file can be written in place of `path` (a probe
// file beside it, under a fresh name, is created exclusively and removed;
// `path` itself is not touched).
void check_writable(const std::string& path);

// Removes the temporary copies that runs since killed left beside `path`
// for files whose names start with `stem`; returns how many.
std::size_t remove_stale_copies(const std::string& path, std::string_view stem);

// The report path without its extension, plus `suffix` ("_claim_handoff.txt").
std::string beside_report(const std::string& report, const std::string& suffix);

}  // namespace icd::core
