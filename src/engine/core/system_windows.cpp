// The operating system's services on Windows: every name reaches the system
// as UTF-16, converted from the engine's UTF-8.
#include "core/system.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace icd::core::sys {
namespace fs = std::filesystem;
namespace {

// Converts in two calls, the first only to measure. As the length is passed explicitly, `n` counts
// no terminator: the two bytes of "é" give n = 1. Bytes that are not valid UTF-8 become U+FFFD
// instead of failing the call.
std::wstring wide(std::string_view utf8) {
  // A length of 0 is an error to the conversion call, so empty text is answered beforehand;
  // narrow() does the same.
  if (utf8.empty()) return {};
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string narrow(std::wstring_view w) {
  if (w.empty()) return {};
  // For CP_UTF8 the last two arguments, the default character and its flag, have to be null.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Reads the calling thread's last error, so it has to be called before another system call
// replaces that error.
std::string last_error_text() { return std::system_category().message(static_cast<int>(::GetLastError())); }

}  // namespace

fs::path path(std::string_view utf8) { return fs::path(wide(utf8)); }
std::string text(const fs::path& p) { return narrow(p.native()); }

std::FILE* open(const std::string& name, const char* mode) { return ::_wfopen(wide(name).c_str(), wide(mode).c_str()); }

std::FILE* create_new(const std::string& name) {
  // The per-user folder and the report's folder carry the account's own
  // access rules; a new file inherits them.
  const int fd =
      ::_wopen(wide(name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = ::_fdopen(fd, "wb");
  // As on POSIX, the descriptor passes to the stream only on success; after a failure it is closed
  // here and _fdopen's errno is put back.
  if (!f) {
    const int err = errno;
    ::_close(fd);
    errno = err;
  }
  return f;
}

// Nothing to copy here: a new file takes its access rules from its folder, as create_new() relies
// on.
bool copy_permissions(std::FILE*, const std::string&) { return true; }

bool finish(std::FILE* f) {
  int err = 0;
  // fflush() must come first, since _commit() writes out only what has already left the stream's
  // buffer. The first error is kept for errno, and the stream is closed whatever happened.
  if (std::fflush(f) != 0 || ::_commit(::_fileno(f)) != 0) err = errno;
  if (std::fclose(f) != 0 && !err) err = errno;
  errno = err;
  return err == 0;
}

std::uint64_t size_of(std::FILE* f) {
  struct _stat64 st {};
  return ::_fstat64(::_fileno(f), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::optional<std::string> replace(const std::string& from, const std::string& to) {
  // Write-through makes the call wait until the move is on the disk. Without MOVEFILE_COPY_ALLOWED
  // a move to another volume fails rather than turning into a copy, which would not be one step.
  if (::MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::nullopt;
  return last_error_text();
}

void remove(const std::string& name) { ::DeleteFileW(wide(name).c_str()); }

bool make_private_dir(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(path(dir), ec);
  // The folder itself is asked for, because create_directories() also returns false when the
  // folder was already there.
  return fs::is_directory(path(dir), ec);
}

std::optional<std::string> env(const char* name) {
  const wchar_t* v = ::_wgetenv(wide(name).c_str());
  return v && *v ? std::optional<std::string>(narrow(v)) : std::nullopt;
}

void set_env_default(const char* name, const char* value) {
  // env() reports an empty variable as no value, so one that is set but empty counts as unset
  // here.
  if (!env(name)) ::_wputenv_s(wide(name).c_str(), wide(value).c_str());
}

std::optional<std::string> not_regular(const std::string& name) {
  std::error_code ec;
  const fs::file_status st = fs::status(path(name), ec);
  if (ec) return std::nullopt;
  if (st.type() == fs::file_type::regular) return std::nullopt;
  if (st.type() == fs::file_type::character || st.type() == fs::file_type::block) return "a device, not a file";
  return "not a regular file";
}

std::optional<FileStamp> stamp(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Reads the attributes by name without opening the file, so a file another program holds locked
  // can still be stamped.
  if (!::GetFileAttributesExW(path(name).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  const bool regular = !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
  // The size comes in two 32-bit halves: high 1 and low 5 give 4294967301. The cast comes before
  // the shift, which would otherwise be done in 32 bits.
  const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const std::int64_t written =
      static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                data.ftLastWriteTime.dwLowDateTime) *
      100;
  // No file id is asked for, so `id` is 0 in every stamp made here and comparing two stamps rests
  // on the other fields.
  return FileStamp{regular, size, written, 0};
}

std::tm local(std::time_t t) {
  std::tm tm{};
  ::localtime_s(&tm, &t);
  return tm;
}

std::tm utc(std::time_t t) {
  std::tm tm{};
  ::gmtime_s(&tm, &t);
  return tm;
}

namespace {

// The path of a loaded module; a null handle stands for the running program itself.
std::string module_name(HMODULE module) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(module, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A path that does not fit is cut and the full buffer size returned, so only a smaller `n`
    // proves it complete. Otherwise the buffer doubles, from 260 to 520 to 1040, and the call is
    // repeated.
    if (n < buf.size()) return narrow(std::wstring_view(buf.data(), n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace

std::string program_file() { return module_name(nullptr); }

std::string module_file(const void* address) {
  HMODULE module = nullptr;
  // With FROM_ADDRESS the name argument is read as an address, hence the cast. UNCHANGED_REFCOUNT
  // takes no reference on the module, so there is none to give back.
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
    return {};
  return module_name(module);
}

void* load_library(const std::string& name, std::string& error) {
  // Its own dependencies are looked for beside it first (then where a
  // program's are: its folder, the system's, PATH).
  HMODULE m = ::LoadLibraryExW(wide(name).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // `error` is written only on failure; after a successful load it keeps what the caller had in
  // it.
  if (!m) error = name + ": " + last_error_text();
  return reinterpret_cast<void*>(m);
}

void* library_symbol(void* library, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

std::string account_name() {
  if (auto v = env("USERNAME")) return *v;
  wchar_t buf[257] = {};
  // The buffer's size in characters going in; the call overwrites it.
  DWORD n = 257;
  if (::GetUserNameW(buf, &n) && buf[0]) return narrow(buf);
  return "unknown";
}

std::string computer_name() {
  if (auto v = env("COMPUTERNAME")) return *v;
  // The constant leaves out the terminating null, hence the one extra character.
  wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  if (::GetComputerNameW(buf, &n) && buf[0]) return narrow(buf);
  return "unknown";
}

long process_id() { return static_cast<long>(::GetCurrentProcessId()); }

bool process_gone(long pid) {
  HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
  // An invalid parameter means no process has this id. Any other failure, such as access denied,
  // means there is one, so it is not reported as gone.
  if (!h) return ::GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  // Opening can succeed for a process that has ended, as long as someone still holds a handle to
  // it, so the exit code decides.
  const bool ended = ::GetExitCodeProcess(h, &code) && code != STILL_ACTIVE;
  ::CloseHandle(h);
  return ended;
}

bool system_folder(const fs::path& absolute) {
  // ProgramW6432 names the 64-bit program folder even in a 32-bit process, where ProgramFiles
  // names the (x86) one. A variable that is not set is passed over.
  for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432", "SystemRoot"}) {
    const auto root = env(name);
    if (!root) continue;
    const fs::path r = path(*root);
    auto a = absolute.begin();
    bool inside = true;
    // Walks both paths part by part, ignoring case: "c:\program files\Tool" lies inside
    // "C:\Program Files", "C:\Program Files2" does not.
    for (auto it = r.begin(); it != r.end(); ++it, ++a) {
      // The end is tested first, because a path shorter than the root has no further part to read.
      if (a == absolute.end() || ::_wcsicmp(it->c_str(), a->c_str()) != 0) {
        inside = false;
        break;
      }
    }
    if (inside) return true;
  }
  return false;
}

bool own_writable_dir(const std::string& dir) {
  const DWORD attrs = ::GetFileAttributesW(wide(dir).c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) && !(attrs & FILE_ATTRIBUTE_READONLY);
}

std::string platform_lines(std::string text) {
  std::string out;
  // Leaves room for one added CR per 32 bytes: 3200 bytes reserve 3300. Text with shorter lines
  // only makes the string grow again.
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it is. The test for i == 0 keeps text[i -
    // 1] inside the text when it starts with a line break.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// The C runtime's locale made the thread's own, then set to "C" for it alone;
// `c_` holds the name of the locale to put back.
ThreadCLocale::ThreadCLocale() {
  // Must come before setlocale(), which would otherwise change the locale of the whole process.
  // The earlier mode is kept for the destructor; -1 means the call failed.
  saved_mode_ = ::_configthreadlocale(_ENABLE_PER_THREAD_LOCALE);
  const char* now = std::setlocale(LC_ALL, nullptr);
  // Already "C": `c_` stays null, and the destructor has only the mode to put back.
  if (!now || std::strcmp(now, "C") == 0) return;
  // Copied, because the string setlocale() returns may be overwritten by the next call to it.
  c_ = ::_strdup(now);
  std::setlocale(LC_ALL, "C");
}

ThreadCLocale::~ThreadCLocale() {
  // The locale goes back while the thread still has its own, and only then the mode; the other way
  // round, setlocale() could reach the whole process.
  if (c_) {
    std::setlocale(LC_ALL, static_cast<const char*>(c_));
    std::free(c_);
  }
  if (saved_mode_ != -1) ::_configthreadlocale(saved_mode_);
}

}  // namespace icd::core::sys
