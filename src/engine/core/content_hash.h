// SHA-256 digests of bytes and of files, as lower-case hex: what tells one
// content from another where a name or a date cannot.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace icd::core {

std::string sha256_hex(std::string_view bytes);

// The digest of the file's bytes, read in pieces. Throws core::IoError when
// the file cannot be read.
std::string sha256_file(const std::string& path);

// Digests of files already worked out, so that reading many pages of one
// file digests it once; a file whose size or time changed since is digested
// again. Safe to share between threads.
class FileDigests {
 public:
  // As sha256_file.
  std::string of(const std::string& path);

 private:
  struct Known {
    std::uintmax_t size = 0;
    long long time = 0;
    std::string digest;
  };
  std::mutex m_;
  std::map<std::string, Known> known_;
};

}  // namespace icd::core
