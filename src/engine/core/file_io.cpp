#include "core/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "core/errors.h"

namespace icd::core {
namespace {

IoError sys_error(const std::string& action, const std::string& path, int err) {
  return IoError(action, path, std::strerror(err));
}

}  // namespace

std::string_view read_file_into(const std::string& path, std::string& buffer) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw sys_error("open", path, errno);
  std::size_t used = 0;
  // Room for the whole file at once when its size is known.
  if (std::fseek(f, 0, SEEK_END) == 0) {
    const long size = std::ftell(f);
    std::rewind(f);
    if (size > 0 && buffer.size() < static_cast<std::size_t>(size) + 1)
      buffer.resize(static_cast<std::size_t>(size) + 1);
  }
  for (;;) {
    if (buffer.size() == used) buffer.resize(std::max<std::size_t>(buffer.size() * 2, 1 << 16));
    const std::size_t want = buffer.size() - used;
    const std::size_t n = std::fread(buffer.data() + used, 1, want, f);
    used += n;
    if (n < want) {
      if (std::ferror(f)) {
        const int err = errno ? errno : EIO;
        std::fclose(f);
        throw sys_error("read", path, err);
      }
      break;
    }
  }
  std::fclose(f);
  return std::string_view(buffer.data(), used);
}

constexpr std::size_t PIECE = 1 << 20;

std::size_t read_file_pieces(const std::string& path, const std::function<void(std::string_view, bool last)>& take) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f) throw sys_error("open", path, errno);
  struct stat st {};
  const std::size_t size = ::fstat(::fileno(f.get()), &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
  // One buffer per thread for every file it reads: a fresh, zeroed megabyte
  // for each of a folder's small files cost more than reading them.
  // `take` must not read another file on this thread meanwhile.
  thread_local std::unique_ptr<char[]> buffer(new char[PIECE]);
  for (;;) {
    const std::size_t n = std::fread(buffer.get(), 1, PIECE, f.get());
    if (n < PIECE && std::ferror(f.get())) throw sys_error("read", path, errno ? errno : EIO);
    const bool last = n < PIECE;
    take(std::string_view(buffer.get(), n), last);
    if (last) break;
  }
  return size;
}

std::string read_file(const std::string& path) {
  std::string buffer;
  buffer.resize(read_file_into(path, buffer).size());
  return buffer;
}

std::optional<std::string> read_head(const std::string& path, std::size_t limit) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::string out(limit, '\0');
  const std::size_t n = std::fread(out.data(), 1, limit, f);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) return std::nullopt;
  out.resize(n);
  return out;
}

namespace {

// A new, empty file beside `path`, open for writing; its name goes to `temp`.
int create_beside(const std::string& path, std::string& temp) {
  const std::filesystem::path p(path);
  temp = (p.parent_path() / ("." + p.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) throw sys_error("write", path, errno);
  return fd;
}

// The mode a newly created file gets: read and write for all, less the umask.
mode_t new_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void write_with_mode(const std::string& path, const std::string& text, mode_t mode) {
  // Written beside the destination and renamed into place: a failure (a full
  // disk) leaves the earlier file whole and no cut-off one behind.
  std::string temp;
  const int fd = create_beside(path, temp);
  std::size_t done = 0;
  int err = 0;
  while (done < text.size() && !err) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno != EINTR)
      err = errno;
    else if (n > 0)
      done += static_cast<std::size_t>(n);
  }
  if (!err && ::fchmod(fd, mode) != 0) err = errno;
  if (!err && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && std::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err) {
    ::unlink(temp.c_str());
    throw sys_error("write", path, err);
  }
}

}  // namespace

void write_file(const std::string& path, const std::string& text) { write_with_mode(path, text, new_file_mode()); }

void write_private_file(const std::string& path, const std::string& text) {
  write_with_mode(path, text, S_IRUSR | S_IWUSR);
}

void check_writable(const std::string& path) {
  std::string temp;
  ::close(create_beside(path, temp));
  ::unlink(temp.c_str());
}

std::string beside_report(const std::string& report, const std::string& suffix) {
  const std::filesystem::path p(report);
  return (p.parent_path() / (p.stem().string() + suffix)).string();
}

}  // namespace icd::core
