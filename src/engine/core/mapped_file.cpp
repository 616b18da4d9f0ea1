#include "core/mapped_file.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "core/file_io.h"

namespace icd::core {

std::shared_ptr<const MappedFile> MappedFile::open(const std::string& path) {
  std::shared_ptr<MappedFile> f(new MappedFile());
#ifndef _WIN32
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    // Populated up front: the caller reads every byte at once.
    void* m = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (m != MAP_FAILED) {
      f->map_ = m;
      f->map_size_ = static_cast<std::size_t>(st.st_size);
      f->bytes_ = std::string_view(static_cast<const char*>(m), f->map_size_);
    }
  }
  if (fd >= 0) ::close(fd);
#endif
  if (!f->map_) {
    // Empty, special or unmappable: read it, which also reports any error.
    f->copy_ = read_file(path);
    f->bytes_ = f->copy_;
  }
  return f;
}

MappedFile::~MappedFile() {
#ifndef _WIN32
  if (map_) ::munmap(map_, map_size_);
#endif
}

}  // namespace icd::core
