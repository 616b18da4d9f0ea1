// What the engine asks of the operating system, one implementation per
// platform (system_posix.cpp, system_windows.cpp): file names as UTF-8 text,
// files created and replaced safely, the environment, the clock, and who
// runs the program where.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace icd::core::sys {

// The system's path for a UTF-8 file name, and back. Every name the engine
// hands to the system goes through these, so names outside ASCII open on
// Windows too (where a narrow name would be read in the ANSI code page).
std::filesystem::path path(std::string_view utf8);
std::string text(const std::filesystem::path& p);

// Conveniences over path() and text(): `dir`/`name`, the last part of a
// name, that part without its extension, and whether a file is there.
inline std::string join(std::string_view dir, std::string_view name) { return text(path(dir) / path(name)); }
inline std::string file_name(std::string_view name) { return text(path(name).filename()); }
inline std::string stem(std::string_view name) { return text(path(name).stem()); }
inline bool exists(std::string_view name) {
  std::error_code ec;
  return std::filesystem::exists(path(name), ec);
}

// std::fopen by UTF-8 name.
std::FILE* open(const std::string& name, const char* mode);

// A new file, created exclusively (never an existing file or a link), open
// for binary writing and readable by the running account only. Null with
// errno set on failure.
std::FILE* create_new(const std::string& name);

// Gives the open file `f` the permissions of the file at `name`, where the
// system has such permissions; false (errno set) on failure.
bool copy_permissions(std::FILE* f, const std::string& name);

// Flushes `f` to the disk and closes it; false (errno set) on failure. `f` is
// closed either way.
bool finish(std::FILE* f);

// The size of the open file; 0 when unknown.
std::uint64_t size_of(std::FILE* f);

// Puts the file `from` in the place of `to`, replacing it in one step.
// No value on success, else the system's description.
std::optional<std::string> replace(const std::string& from, const std::string& to);

// Why the file at `name` (links followed) is not one to read: a device, a
// named pipe, a socket, or a file the system makes up as it is read (/proc,
// /sys), which can be endless or block. No value for a regular file, or one
// that cannot be looked at (its reader says why). Never blocks and never
// opens a device.
std::optional<std::string> not_regular(const std::string& name);

// What a file is at one moment: a file whose stamp differs after it was read
// changed meanwhile (grew, shrank, was replaced).
struct FileStamp {
  bool regular = false;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  std::uint64_t id = 0;  // the file itself (inode), 0 where the system has none
  bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> stamp(const std::string& name);

// Removes a file; failures are ignored (used for copies that were never
// committed).
void remove(const std::string& name);

// A folder made (with its parents) and kept readable by the running account
// only; false when it cannot be.
bool make_private_dir(const std::string& dir);

// An environment variable as UTF-8; no value when unset or empty.
std::optional<std::string> env(const char* name);

// Sets an environment variable unless it is already set.
void set_env_default(const char* name, const char* value);

// Broken-down local and UTC time.
std::tm local(std::time_t t);
std::tm utc(std::time_t t);

// The running program file, absolute; empty when the system cannot say.
std::string program_file();

// The file of the loaded module (library or program) that holds `address`;
// empty when the system cannot say.
std::string module_file(const void* address);

// Loads a library by file name; null with `error` set on failure. A loaded
// library stays loaded.
void* load_library(const std::string& name, std::string& error);
void* library_symbol(void* library, const char* symbol);

// The login name and the computer's name; "unknown" when neither the
// environment nor the system can say.
std::string account_name();
std::string computer_name();

// This process's id, and whether the process with `pid` has ended.
long process_id();
bool process_gone(long pid);

// True for a folder of the system's own programs (/usr, /opt; Program
// Files), where a program never keeps its files.
bool system_folder(const std::filesystem::path& absolute);

// True when `dir` is a folder owned by the running account and writable by it.
bool own_writable_dir(const std::string& dir);

// While it lives, the calling thread formats and classifies in the C locale,
// whatever locale the process has (the window's is the user's): for a
// library that writes numbers through printf, such as the spreadsheet
// writer, which would otherwise write "10,7" under a German locale.
class ThreadCLocale {
 public:
  ThreadCLocale();
  ~ThreadCLocale();
  ThreadCLocale(const ThreadCLocale&) = delete;
  ThreadCLocale& operator=(const ThreadCLocale&) = delete;

 private:
  void* c_ = nullptr;
  void* saved_ = nullptr;
  int saved_mode_ = 0;
};

// The platform's line break for the tool's own text files: each LF not
// already preceded by CR becomes CR LF on Windows; elsewhere the text is
// returned as it is.
std::string platform_lines(std::string text);

}  // namespace icd::core::sys
