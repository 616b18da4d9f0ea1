// The user's review marks on findings ("checked", "not a diagnosis", a short
// note), kept in the per-user folder and keyed to what a finding is, not to a
// run: the file's content, the finding's place and its code or name. A re-run
// over the same files finds its marks again; a file that changed loses only
// its own.
#pragma once

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace icd::app {

enum class Verdict : unsigned char { kChecked, kNotDiagnosis };

struct ReviewMark {
  Verdict verdict = Verdict::kChecked;
  std::string note;  // UTF-8, at most NOTE_LIMIT bytes
  bool operator==(const ReviewMark&) const = default;
};

inline constexpr std::size_t NOTE_LIMIT = 200;
inline constexpr std::string_view MARKS_FILE_NAME = "review_marks.json";

// "checked", "not a diagnosis".
std::string verdict_text(Verdict v);

// What a mark is kept under.
struct MarkKey {
  std::string content;  // SHA-256 of the file's bytes, hex
  core::Location loc;
  std::string what;  // the code, or the name of a diagnosis named without one
  auto operator<=>(const MarkKey&) const = default;
};

MarkKey mark_key(const std::string& content, const core::Row& row);

// The mark as the findings table shows it: "checked", "not a diagnosis: not
// mine"; empty without a mark.
std::string review_text(const ReviewMark* mark);

// SHA-256 of the file's bytes, hex, read in pieces. Throws core::IoError.
std::string content_hash(const std::string& path);

class ReviewMarks {
 public:
  // The marks kept at `path`; none when there is no such file. A file that is
  // not a marks file is left as it is and `problem()` says so; the first save
  // moves it aside first, so nothing the user had is lost.
  static ReviewMarks load(const std::string& path);

  const std::string& path() const { return path_; }
  // Empty unless the file could not be read as marks: then a sentence for the user.
  const std::string& problem() const { return problem_; }

  const ReviewMark* find(const MarkKey& key) const;
  // Throws std::invalid_argument for a note longer than NOTE_LIMIT.
  void set(const MarkKey& key, ReviewMark mark);
  void remove(const MarkKey& key);
  void clear() { marks_.clear(); }
  std::size_t size() const { return marks_.size(); }

  // Writes the marks (readable by the user alone). Throws core::IoError.
  void save();

 private:
  std::string path_;
  std::string problem_;
  bool set_aside_ = false;  // the file on disk is not ours: move it before writing
  std::map<MarkKey, ReviewMark> marks_;
};

}  // namespace icd::app
