// A whole file's bytes, mapped into memory read-only (or read, where a file
// cannot be mapped), shared by whatever views them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace icd::core {

class MappedFile {
 public:
  // Throws IoError as read_file does.
  static std::shared_ptr<const MappedFile> open(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  std::string_view bytes() const { return bytes_; }

 private:
  MappedFile() = default;
  void* map_ = nullptr;
  std::size_t map_size_ = 0;
  std::string copy_;  // the bytes, when the file could not be mapped
  std::string_view bytes_;
};

}  // namespace icd::core
