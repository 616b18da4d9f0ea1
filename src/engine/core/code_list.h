// The official ICD-10-CM code list: dotless code -> description, and loading
// it from icd10_data.tsv.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace icd::core {

inline constexpr std::string_view CODE_LIST_FILE = "icd10_data.tsv";
// The ICD-9-CM diagnosis codes with their titles: optional, for naming an
// ICD-9-CM code a record gives without its words.
inline constexpr std::string_view ICD9_LIST_FILE = "icd9cm_codes.tsv";

// The list keeps the file's bytes (mapped, not copied) and an open-addressing
// index of line offsets over them: loading ninety thousand codes is two
// allocations and touches little memory, so a short run does not wait for it.
class CodeList {
 public:
  CodeList() = default;
  // For small lists written in code (tests); the texts are copied.
  CodeList(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);

  // The code's description (empty when its line has none); nullopt when the
  // code is not in the list.
  std::optional<std::string_view> description(std::string_view code) const;
  bool contains(std::string_view code) const { return find_line(code) != NONE; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Parses the bytes (already known to be UTF-8): one code per line, a tab,
  // its description; the later line wins for a repeated code. `owner` keeps
  // the bytes alive for the life of the list.
  static CodeList parse(std::string_view bytes, std::shared_ptr<const void> owner);
  static CodeList parse(std::string bytes);

 private:
  static constexpr std::uint32_t NONE = UINT32_MAX;
  std::uint32_t find_line(std::string_view code) const;
  std::string_view code_at(std::uint32_t line) const;
  void resize_index(std::size_t slots);
  void add(std::uint32_t line, std::string_view code);

  std::shared_ptr<const void> owner_;
  std::string_view bytes_;
  std::vector<std::uint32_t> slots_;  // 1 + the offset of a code's line; 0 is empty
  std::size_t size_ = 0;
};

// Reads icd10_data.tsv in `folder`. Throws MissingCodeListError when the file
// does not exist, BadInputError with the decoder's message when it is not
// UTF-8, IoError for any other read failure.
CodeList load_codes(const std::string& folder);

// Reads the optional ICD-9-CM list in `folder`: an empty list when it is
// absent or cannot be read (nothing depends on it but names).
CodeList load_icd9_codes(const std::string& folder);

}  // namespace icd::core
