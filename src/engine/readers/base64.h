// Base64, as documents embed other documents in it.
#pragma once

#include <string>
#include <string_view>

namespace icd::readers {

// The bytes `text` encodes (white space between its groups allowed); empty
// when it is not valid base64.
std::string decode_base64(std::string_view text);

}  // namespace icd::readers
