#include "core/code_text.h"

namespace icd::core {

std::string dotless(std::string_view code) {
  std::string out;
  for (char c : code) {
    if (c >= 'a' && c <= 'z')
      out.push_back(static_cast<char>(c - 32));
    else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
      out.push_back(c);
  }
  return out;
}

std::string dotted(std::string_view category, std::string_view subdivision) {
  std::string out(category);
  if (!subdivision.empty()) {
    out.push_back('.');
    out.append(subdivision);
  }
  return out;
}

std::string dotted(std::string_view d) {
  return dotted(d.substr(0, 3), d.size() > 3 ? d.substr(3) : std::string_view());
}

}  // namespace icd::core
