// The official ICD-10-CM code list: dotless code -> description, and loading
// it from icd10_data.tsv.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace icd::core {

inline constexpr std::string_view CODE_LIST_FILE = "icd10_data.tsv";

// A hash map from the dotless code to its description. Keys and values view
// one shared buffer that holds the whole file, so loading ninety thousand
// codes costs one allocation for the text instead of two per code.
class CodeList {
 public:
  using Map = std::unordered_map<std::string_view, std::string_view>;
  using const_iterator = Map::const_iterator;

  CodeList() = default;
  // For small lists written in code (tests); the texts are copied.
  CodeList(std::initializer_list<std::pair<std::string_view, std::string_view>> entries);

  const_iterator find(std::string_view code) const { return map_.find(code); }
  std::size_t count(std::string_view code) const { return map_.count(code); }
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

  // Parses the file's bytes (already known to be UTF-8): one code per line,
  // a tab, its description; the later line wins for a repeated code.
  static CodeList parse(std::string bytes);

 private:
  std::shared_ptr<const std::string> text_;
  Map map_;
};

// Reads icd10_data.tsv in `folder`. Throws MissingCodeListError when the file
// does not exist, BadInputError with the decoder's message when it is not
// UTF-8, IoError for any other read failure.
CodeList load_codes(const std::string& folder);

}  // namespace icd::core
