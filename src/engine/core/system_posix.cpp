// The operating system's services on Linux and other POSIX systems.
#include "core/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace icd::core::sys {
namespace fs = std::filesystem;

// Names are bytes here, and the engine's are UTF-8 already.
fs::path path(std::string_view utf8) { return fs::path(std::string(utf8)); }
std::string text(const fs::path& p) { return p.string(); }

std::FILE* open(const std::string& name, const char* mode) { return std::fopen(name.c_str(), mode); }

std::FILE* create_new(const std::string& name) {
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

bool copy_permissions(std::FILE* f, const std::string& name) {
  struct stat earlier {};
  if (::stat(name.c_str(), &earlier) != 0 || !S_ISREG(earlier.st_mode)) return true;
  return ::fchmod(::fileno(f), earlier.st_mode & 07777) == 0;
}

bool finish(std::FILE* f) {
  int err = 0;
  if (std::fflush(f) != 0 || ::fsync(::fileno(f)) != 0) err = errno;
  if (std::fclose(f) != 0 && !err) err = errno;
  errno = err;
  return err == 0;
}

std::uint64_t size_of(std::FILE* f) {
  struct stat st {};
  return ::fstat(::fileno(f), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::optional<std::string> replace(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return std::string(std::strerror(errno));
}

void remove(const std::string& name) { ::unlink(name.c_str()); }

bool make_private_dir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(fs::path(dir).parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
  return (st.st_mode & 0777) == 0700 || ::chmod(dir.c_str(), 0700) == 0;
}

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::optional<std::string>(v) : std::nullopt;
}

void set_env_default(const char* name, const char* value) { ::setenv(name, value, 0); }

std::tm local(std::time_t t) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  return tm;
}

std::tm utc(std::time_t t) {
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  return tm;
}

std::string program_file() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string module_file(const void* address) {
  Dl_info info{};
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

void* load_library(const std::string& name, std::string& error) {
  void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    error = why ? why : name;
  }
  return handle;
}

void* library_symbol(void* library, const char* symbol) { return ::dlsym(library, symbol); }

std::string account_name() {
  if (auto v = env("USERNAME")) return *v;
  if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name && *pw->pw_name) return pw->pw_name;
  if (auto v = env("LOGNAME")) return *v;
  if (auto v = env("USER")) return *v;
  return "unknown";
}

std::string computer_name() {
  if (auto v = env("COMPUTERNAME")) return *v;
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
  return "unknown";
}

long process_id() { return static_cast<long>(::getpid()); }

bool process_gone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

bool system_folder(const fs::path& absolute) {
  for (const fs::path system : {"/usr", "/opt"}) {
    const auto [end, rest] = std::mismatch(system.begin(), system.end(), absolute.begin(), absolute.end());
    if (end == system.end()) return true;
  }
  return false;
}

bool own_writable_dir(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::geteuid() && ::access(dir.c_str(), W_OK) == 0;
}

std::string platform_lines(std::string text) { return text; }

}  // namespace icd::core::sys
