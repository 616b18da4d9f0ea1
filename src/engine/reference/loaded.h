// A reference loader's answer: the verified reference, or why there is none.
#pragma once

#include <memory>
#include <string>

namespace icd::reference {

template <typename T>
struct Loaded {
  std::shared_ptr<const T> handle;
  std::string refusal;  // empty when the file loaded
  bool absent = false;  // refused because the file or its manifest is not there
};

}  // namespace icd::reference
