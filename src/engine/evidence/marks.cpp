/*
 * Looks for a row's code or wording in a line of text or in a page's OCR words, ignoring ASCII
 * case. Rows with a code are compared by code_key, which drops dots, so E11.9 and E119 meet; named
 * rows are compared by their description, first in full and then by ever fewer leading words.
 * find_in_line returns byte ranges and find_in_words returns word indexes, while search_texts
 * lists strings to try from the most exact to the loosest.
 */
#include "evidence/marks.h"

#include <algorithm>

#include "scan/codes.h"
#include "text/ascii.h"

namespace icd::evidence {
namespace {

bool alnum(char c) { return text::is_ascii_alnum(static_cast<unsigned char>(c)); }
char upper(char c) { return text::ascii_upper(c); }
char lower(char c) { return text::ascii_lower(c); }

bool is_named(const core::Row& row) { return row.sys == core::System::kNamed || row.code.empty(); }

// The code's letters and digits, upper case: "E11.9" -> "E119".
std::string code_key(std::string_view code) {
  std::string key;
  for (char c : code)
    if (c != '.') key.push_back(upper(c));
  return key;
}

std::vector<std::string> words_of(std::string_view s) {
  std::vector<std::string> out;
  std::string w;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!w.empty()) out.push_back(std::move(w));
      w.clear();
    } else {
      w.push_back(c);
    }
  }
  if (!w.empty()) out.push_back(std::move(w));
  return out;
}

std::string join(const std::vector<std::string>& words, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n && i < words.size(); ++i) s += (i ? " " : "") + words[i];
  return s;
}

// The code as a whole token starting at `i`, dots inside it skipped; the end
// of the token when it matches.
std::optional<std::size_t> code_at(std::string_view line, std::size_t i, const std::string& key) {
  std::size_t j = i, k = 0;
  while (k < key.size() && j < line.size()) {
    // Dots are skipped only after the first key character, so a match never begins on one. For the
    // key E119 the text E11.9 ends 5 bytes after its start.
    if (line[j] == '.' && k > 0) {
      ++j;
      continue;
    }
    if (upper(line[j]) != key[k]) return std::nullopt;
    ++j;
    ++k;
  }
  // Refuses a key cut short by the line's end, and a longer run such as E1190 for E119.
  if (k < key.size() || (j < line.size() && alnum(line[j]))) return std::nullopt;
  return j;
}

std::vector<Span> codes_in_line(std::string_view line, const std::string& key) {
  std::vector<Span> out;
  if (key.empty()) return out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!alnum(line[i]) || (i > 0 && alnum(line[i - 1]))) continue;
    if (const auto end = code_at(line, i, key)) {
      out.push_back({i, *end});
      // The loop's increment then resumes at the end of the match, so spans do not overlap.
      i = *end - 1;
    }
  }
  return out;
}

std::vector<Span> text_in_line(std::string_view line, std::string_view needle) {
  std::vector<Span> out;
  // An empty needle would match without moving the iterator on, and the loop below would not end.
  if (needle.empty()) return out;
  auto same = [](char a, char b) { return lower(a) == lower(b); };
  for (auto it = line.begin();;) {
    it = std::search(it, line.end(), needle.begin(), needle.end(), same);
    if (it == line.end()) break;
    const auto begin = static_cast<std::size_t>(it - line.begin());
    out.push_back({begin, begin + needle.size()});
    it += static_cast<std::ptrdiff_t>(needle.size());
  }
  return out;
}

// A word as OCR gave it, without the punctuation around it ("$" may stand
// for an S, so it stays).
std::string bare(std::string_view w) {
  std::size_t b = 0, e = w.size();
  while (b < e && !alnum(w[b]) && w[b] != '$') ++b;
  while (e > b && !alnum(w[e - 1])) --e;
  return std::string(w.substr(b, e - b));
}

std::string folded(std::string_view w) {
  std::string out;
  for (char c : bare(w)) out.push_back(lower(c));
  return out;
}

}  // namespace

std::vector<Span> find_in_line(std::string_view line, const core::Row& row) {
  if (!is_named(row)) return codes_in_line(line, code_key(row.code));
  const std::vector<std::string> words = words_of(row.desc);
  // Five words are tried as 5, 4, 3, then 2. The second test lets a one-word or empty description
  // through once; the return below then stops n from wrapping past zero.
  for (std::size_t n = words.size(); n >= 2 || n == words.size(); --n) {
    auto found = text_in_line(line, join(words, n));
    if (!found.empty() || n <= 2) return found;
  }
  return {};
}

std::vector<std::string> search_texts(const core::Row& row) {
  std::vector<std::string> out;
  auto add = [&](std::string s) {
    // Skips repeats: an upper-case code without dots equals its own key and is listed once.
    if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(std::move(s));
  };
  if (!is_named(row)) {
    add(row.code);
    add(code_key(row.code));
    return out;
  }
  const std::vector<std::string> words = words_of(row.desc);
  add(row.desc);
  if (words.size() > 4) add(join(words, 4));
  if (words.size() > 2) add(join(words, 2));
  return out;
}

WordMatch find_in_words(const std::vector<readers::OcrWord>& words, const core::Row& row) {
  WordMatch m;
  if (!is_named(row)) {
    const std::string key = code_key(row.code);
    // Every word is tried for an exact match first, so a look-alike earlier on the page does not
    // win over it.
    for (std::size_t i = 0; i < words.size(); ++i)
      if (code_key(bare(words[i].text)) == key) {
        m.words.push_back(i);
        return m;
      }
    // A code read with a digit where its letter was printed, as the scan
    // takes it ("110" for I10).
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::string read = code_key(bare(words[i].text));
      if (read.empty()) continue;
      const char32_t letter = scan::ocr_letter_for(static_cast<char32_t>(read[0]));
      if (letter != 0 && std::string(1, static_cast<char>(letter)) + read.substr(1) == key) {
        m.words.push_back(i);
        m.read_as = bare(words[i].text);
        return m;
      }
    }
    return m;
  }
  // Wanted words that are pure punctuation fold to nothing and are left out.
  std::vector<std::string> want;
  for (const std::string& w : words_of(row.desc))
    if (!folded(w).empty()) want.push_back(folded(w));
  for (std::size_t n = want.size(); n >= 1; --n) {
    for (std::size_t i = 0; i + n <= words.size(); ++i) {
      std::size_t k = 0;
      while (k < n && folded(words[i + k].text) == want[k]) ++k;
      if (k == n) {
        for (std::size_t j = i; j < i + n; ++j) m.words.push_back(j);
        return m;
      }
    }
    // Stops at two words, so a longer description is not matched on its first word alone.
    if (n <= 2) break;
  }
  return m;
}

}  // namespace icd::evidence
