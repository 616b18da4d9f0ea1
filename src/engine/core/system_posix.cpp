// The operating system's services on Linux and other POSIX systems.
#include "core/system.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace icd::core::sys {
namespace fs = std::filesystem;

// Names are bytes here, and the engine's are UTF-8 already.
fs::path path(std::string_view utf8) { return fs::path(std::string(utf8)); }
std::string text(const fs::path& p) { return p.string(); }

std::FILE* open(const std::string& name, const char* mode) {
  // Only a plain read ("r", "rb") takes the checked path below; a mode that writes, appends or
  // updates ("w", "a", "r+") goes straight to fopen.
  if (mode[0] != 'r' || std::strchr(mode, '+')) return std::fopen(name.c_str(), mode);
  // Read: opened without waiting (a named pipe put in a record's place would
  // wait for a writer for ever) and only when it is a regular file.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  // The descriptor is examined, not the name, so the file checked is the very file that will be
  // read, even if the name is given to another file meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    // Set after close(), which may change errno itself. A folder or a pipe thus reports EINVAL,
    // while a failed open() above keeps the system's own errno.
    errno = EINVAL;
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  // On success the stream owns the descriptor and fclose() closes it. On failure it is still ours
  // to close, with fdopen's errno kept across the close.
  if (!f) {
    const int err = errno;
    ::close(fd);
    errno = err;
  }
  return f;
}

std::FILE* create_new(const std::string& name) {
  // O_EXCL makes an existing name fail with EEXIST. The mode is given at creation, so there is no
  // moment at which another account could open the file; the umask can only take bits away.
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
  // With no regular file at `name` there is nothing to copy: that counts as success, and `f` keeps
  // the mode it has.
  if (::stat(name.c_str(), &earlier) != 0 || !S_ISREG(earlier.st_mode)) return true;
  return ::fchmod(::fileno(f), earlier.st_mode & 07777) == 0;
}

bool finish(std::FILE* f) {
  int err = 0;
  // The order matters: fflush() hands the stream's buffer to the kernel, and fsync() can only
  // write out what the kernel holds. The first error is the one reported, though fclose() runs in
  // every case.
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
  // rename() swaps the name in one step but cannot cross file systems, so `from` has to lie on the
  // same one as `to`.
  if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
  return std::string(std::strerror(errno));
}

namespace {

// File systems whose files the kernel makes up as they are read.
bool made_up(const std::string& name) {
#ifdef __linux__
  // The variable hides the namespace alias `fs` inside this function.
  struct statfs fs {};
  if (::statfs(name.c_str(), &fs) != 0) return false;
  // The type of f_type differs between architectures; the cast gives the switch one unsigned type
  // to compare with the constants.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case SECURITYFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
    case BPF_FS_MAGIC:
    case EFIVARFS_MAGIC:
    case PSTOREFS_MAGIC: return true;
    default: return false;
  }
#else
  (void)name;
  return false;
#endif
}

}  // namespace

std::optional<std::string> not_regular(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return std::nullopt;
  if (S_ISFIFO(st.st_mode)) return "a named pipe, not a file";
  if (S_ISSOCK(st.st_mode)) return "a socket, not a file";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device, not a file";
  // Files under /proc and /sys call themselves regular in their mode, so the file system is asked
  // as well. A folder ends here too.
  if (!S_ISREG(st.st_mode) || made_up(name)) return "not a regular file";
  return std::nullopt;
}

std::optional<FileStamp> stamp(const std::string& name) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return std::nullopt;
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The inode tells a
  // file renamed into place from the earlier one even when size and time agree.
  return FileStamp{S_ISREG(st.st_mode), static_cast<std::uint64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_ino)};
}

void remove(const std::string& name) { ::unlink(name.c_str()); }

bool make_private_dir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(fs::path(dir).parent_path(), ec);
  // Only the last folder is made with 0700; its parents get the default mode. An existing folder
  // is accepted here and examined next.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st {};
  // lstat() does not follow a link, so a link standing at this name is refused, as is a folder of
  // another account.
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
  // Where there is no /proc/self/exe the result is empty, and install_dir() falls back to the
  // current folder.
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

std::string module_file(const void* address) {
  Dl_info info{};
  // dladdr() returns 0 on failure, unlike most calls here.
  if (::dladdr(address, &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

void* load_library(const std::string& name, std::string& error) {
  // RTLD_NOW makes a library with an unresolved function fail here, where `error` can be filled
  // in, rather than at a later call.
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
  // Zeroed and offered one byte short, so the name ends in a null even if gethostname() cuts it.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return host;
  return "unknown";
}

long process_id() { return static_cast<long>(::getpid()); }

// Signal 0 delivers nothing and only tests the id. A process of another account gives EPERM, which
// means it is still there.
bool process_gone(long pid) { return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

bool system_folder(const fs::path& absolute) {
  for (const fs::path system : {"/usr", "/opt"}) {
    // Compared part by part, not as text: "/usr/bin" and "/usr" itself lie inside "/usr",
    // "/usrlocal" does not.
    const auto [end, rest] = std::mismatch(system.begin(), system.end(), absolute.begin(), absolute.end());
    if (end == system.end()) return true;
  }
  return false;
}

bool own_writable_dir(const std::string& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Ownership is asked besides access(), because a shared folder may be writable and still belong
  // to someone else.
  return st.st_uid == ::geteuid() && ::access(dir.c_str(), W_OK) == 0;
}

std::string platform_lines(std::string text) { return text; }

ThreadCLocale::ThreadCLocale() {
  const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (!c) return;  // the process's own locale stays
  c_ = c;
  // uselocale() acts on the calling thread alone, so the object has to be destroyed on the thread
  // that made it.
  saved_ = ::uselocale(c);
}

ThreadCLocale::~ThreadCLocale() {
  // Null when newlocale() failed and nothing was switched. Otherwise the earlier locale goes back
  // first, since a locale still in use must not be freed.
  if (!c_) return;
  ::uselocale(static_cast<locale_t>(saved_));
  ::freelocale(static_cast<locale_t>(c_));
}

}  // namespace icd::core::sys
