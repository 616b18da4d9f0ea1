// SHA-256 digests of bytes and of files, as lower-case hex: what tells one
// content from another where a name or a date cannot.
#pragma once

#include <string>
#include <string_view>

namespace icd::core {

std::string sha256_hex(std::string_view bytes);

// The digest of the file's bytes, read in pieces. Throws core::IoError when
// the file cannot be read.
std::string sha256_file(const std::string& path);

}  // namespace icd::core
