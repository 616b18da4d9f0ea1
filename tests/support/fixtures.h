// Small helpers shared by the tests: temporary folders, files, running the
// built program.
#pragma once

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

#include "core/constants.h"

namespace icd::testing {

namespace fs = std::filesystem;

// The program's version, as the terms and records name it.
inline const std::string kVersion(core::VERSION);

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    path_ = fs::temp_directory_path() / ("icd_test_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  // With the system's separator ("a/b" is "a\\b" on Windows), as the
  // program itself joins names.
  std::string operator/(const std::string& name) const { return (path_ / name).make_preferred().string(); }

 private:
  fs::path path_;
};

// Windows has no permission bits and no root: tests of those hold on POSIX.
#ifdef _WIN32
inline constexpr bool kPosix = false;
#else
inline constexpr bool kPosix = true;
#endif

// A file's permission bits (0600); -1 when it cannot be looked at.
inline int mode_of(const std::string& path) {
  std::error_code ec;
  const fs::perms p = fs::status(path, ec).permissions();
  return ec ? -1 : static_cast<int>(p & fs::perms::mask);
}

inline bool running_as_root() {
#ifdef _WIN32
  return false;
#else
  return ::geteuid() == 0;
#endif
}

inline void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  setenv(name, value.c_str(), 1);
#endif
}

inline void unset_env(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

// Puts an environment variable back as it was when the guard was made.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
#ifdef _WIN32
    _putenv_s(name_, old_ ? old_->c_str() : "");
#else
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
#endif
  }
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

inline void write(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A text file the program wrote, its lines ended by LF: on Windows it ends
// them with CR LF.
inline std::string slurp_text(const std::string& path) {
  std::string s = slurp(path);
#ifdef _WIN32
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  s = std::move(out);
#endif
  return s;
}

// A relative name with the system's separator.
inline std::string native(const std::string& name) { return fs::path(name).make_preferred().string(); }

// A small code list in the file format of icd10_data.tsv.
inline const char* const kCodeList =
    "E11\tType 2 diabetes mellitus\n"
    "E119\tType 2 diabetes mellitus without complications\n"
    "I10\tEssential (primary) hypertension\n"
    "R51\tHeadache\n"
    "Z794\tLong term (current) use of insulin\n"
    "J4520\tMild intermittent asthma, uncomplicated\n"
    "L40\tPsoriasis\n"
    "L400\tPsoriasis vulgaris\n"
    "G4733\tObstructive sleep apnea (adult) (pediatric)\n"
    "M5416\tRadiculopathy, lumbar region\n"
    "H9313\tTinnitus, bilateral\n"
    "F4310\tPost-traumatic stress disorder, unspecified\n"
    "A00\tCholera\n"
    "B99\tOther and unspecified infectious diseases\n";

// A program folder as an installation has it: the command line, the given
// code list and this version's acceptance record.
inline void install_program(const fs::path& dir, const std::string& code_list, const std::string& program) {
  fs::copy_file(program, dir / "icd_extract");
  write((dir / "icd10_data.tsv").string(), code_list);
  write((dir / "icd_tool_accepted.txt").string(),
        "ICD-10 Zadevuvuv Azuvavire - terms accepted\nVersion:   " + kVersion + "\n");
}

#ifndef _WIN32
struct Result {
  int status = -1;
  std::string out, err;
};

// Runs a shell command line, capturing standard output and error; its input
// is empty unless the command line gives one.
inline Result run_command(const std::string& cmd, const fs::path& scratch, bool no_input = true) {
  const std::string out = (scratch / "stdout.txt").string(), err = (scratch / "stderr.txt").string();
  const int rc = std::system((cmd + " >" + out + " 2>" + err + (no_input ? " </dev/null" : "")).c_str());
  Result r;
  r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
#endif

}  // namespace icd::testing
