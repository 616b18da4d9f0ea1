#include "core/program_dirs.h"

#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace icd::core {
namespace fs = std::filesystem;

std::string install_dir() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return exe.parent_path().string();
  return fs::current_path(ec).string();
}

std::optional<std::string> user_dir() {
  auto env = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (v && *v) return std::string(v);
    return std::nullopt;
  };
  if (auto v = env("LOCALAPPDATA")) return (fs::path(*v) / USER_DIR_NAME).string();
  if (auto v = env("XDG_DATA_HOME")) return (fs::path(*v) / USER_DIR_NAME).string();
  if (auto v = env("HOME")) return (fs::path(*v) / ".local" / "share" / USER_DIR_NAME).string();
  return std::nullopt;
}

bool own_folder(const std::string& dir) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(dir, ec);
  if (ec) return false;
  for (const fs::path system : {"/usr", "/opt"}) {
    const auto [end, rest] = std::mismatch(system.begin(), system.end(), real.begin(), real.end());
    if (end == system.end()) return false;
  }
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  return st.st_uid == ::geteuid() && ::access(real.c_str(), W_OK) == 0;
}

std::vector<std::string> candidate_dirs() {
  std::vector<std::string> dirs;
  if (own_folder(install_dir())) dirs.push_back(install_dir());
  if (auto u = user_dir()) dirs.push_back(*u);
  return dirs;
}

std::vector<std::string> data_dirs() {
  // Reading is not writing: the data files are looked for beside the program
  // whoever owns it.
  std::vector<std::string> dirs{install_dir()};
  if (auto u = user_dir()) dirs.push_back(*u);
  dirs.push_back((fs::path(install_dir()).parent_path() / "share" / "icd-extract").lexically_normal().string());
  return dirs;
}

std::optional<std::string> find_data_dir(std::string_view name) {
  std::error_code ec;
  for (const auto& d : data_dirs())
    if (fs::exists(fs::path(d) / name, ec)) return d;
  return std::nullopt;
}

bool writable(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return false;
  try {
    // A fresh name created exclusively: whatever is in the folder stays untouched.
    check_writable((fs::path(dir) / "probe").string());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace icd::core
