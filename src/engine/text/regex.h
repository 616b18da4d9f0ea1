// A small wrapper over PCRE2's 32-bit library: one code unit per code point,
// so every offset is a code-point index. Patterns are compiled with UTF and
// UCP (Unicode \d \w \b \s) and JIT. Any engine error or limit hit counts as
// "no match": scanners must never fail on any text.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace icd::text {

class Match {
 public:
  static constexpr int MAX_GROUPS = 16;
  bool has(int g) const { return g < count_ && b_[g] != npos; }
  std::size_t begin(int g = 0) const { return b_[g]; }
  std::size_t end(int g = 0) const { return e_[g]; }
  std::u32string_view group(std::u32string_view subject, int g) const {
    return has(g) ? subject.substr(b_[g], e_[g] - b_[g]) : std::u32string_view{};
  }
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

 private:
  friend class Regex;
  int count_ = 0;
  std::size_t b_[MAX_GROUPS];
  std::size_t e_[MAX_GROUPS];
};

class Regex {
 public:
  enum Flags : unsigned { kNone = 0, kCaseless = 1 };

  // `pattern` is UTF-8. A pattern that does not compile is a programming
  // error and aborts at start-up (all patterns are constants).
  explicit Regex(std::string_view pattern, unsigned flags = kNone);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  // First match starting at or after `start`. Lookbehind may see text before
  // `start`.
  bool search(std::u32string_view subject, std::size_t start, Match& m) const;
  bool search(std::u32string_view subject, Match& m) const { return search(subject, 0, m); }
  bool contains(std::u32string_view subject) const {
    Match m;
    return search(subject, 0, m);
  }
  // Match anchored at `pos`.
  bool match_at(std::u32string_view subject, std::size_t pos, Match& m) const;
  // Match that covers the whole subject.
  bool full_match(std::u32string_view subject, Match& m) const;
  bool full_match(std::u32string_view subject) const {
    Match m;
    return full_match(subject, m);
  }

  // Calls f(const Match&) for every non-overlapping match, left to right.
  template <typename F>
  void for_each(std::u32string_view subject, F&& f) const {
    std::size_t pos = 0;
    Match m;
    while (pos <= subject.size() && search(subject, pos, m)) {
      f(static_cast<const Match&>(m));
      pos = m.end() > m.begin() ? m.end() : m.end() + 1;
    }
  }

 private:
  bool run(std::u32string_view subject, std::size_t start, unsigned options, Match& m) const;
  void* code_ = nullptr;  // pcre2_code_32*
};

}  // namespace icd::text
