#include "core/program_dirs.h"

#include "core/file_io.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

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

std::vector<std::string> candidate_dirs() {
  std::vector<std::string> dirs{install_dir()};
  if (auto u = user_dir()) dirs.push_back(*u);
  return dirs;
}

std::vector<std::string> data_dirs() {
  std::vector<std::string> dirs = candidate_dirs();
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
