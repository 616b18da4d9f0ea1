#include "core/program_dirs.h"

#include "core/file_io.h"
#include "core/system.h"

#include <filesystem>

namespace icd::core {
namespace fs = std::filesystem;

std::string install_dir() {
  const std::string exe = sys::program_file();
  if (!exe.empty()) return sys::text(sys::path(exe).parent_path());
  std::error_code ec;
  return sys::text(fs::current_path(ec));
}

namespace {

// A folder named by the environment, when it is an absolute path: a
// relative one would put the user's records (the OCR cache holds their
// text) in whatever folder the program was started from, and the XDG
// specification says to ignore it.
std::optional<fs::path> env_dir(const char* name) {
  const auto v = sys::env(name);
  if (!v) return std::nullopt;
  fs::path p = sys::path(*v);
  if (!p.has_root_directory()) return std::nullopt;  // "C:\\x" and "\\x" on Windows, "/x" elsewhere
  return p;
}

}  // namespace

std::optional<std::string> user_dir() {
  if (auto v = env_dir("LOCALAPPDATA")) return sys::text(*v / USER_DIR_NAME);
  if (auto v = env_dir("XDG_DATA_HOME")) return sys::text(*v / USER_DIR_NAME);
  if (auto v = env_dir("HOME")) return sys::text(*v / ".local" / "share" / USER_DIR_NAME);
  return std::nullopt;
}

bool own_folder(const std::string& dir) {
  std::error_code ec;
  const fs::path real = fs::weakly_canonical(sys::path(dir), ec);
  if (ec || sys::system_folder(real)) return false;
  return sys::own_writable_dir(sys::text(real));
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
  dirs.push_back(sys::text((sys::path(install_dir()).parent_path() / "share" / "icd-extract").lexically_normal()));
  return dirs;
}

std::optional<std::string> find_data_dir(std::string_view name) {
  std::error_code ec;
  for (const auto& d : data_dirs())
    if (fs::exists(sys::path(d) / sys::path(name), ec)) return d;
  return std::nullopt;
}

bool writable(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(sys::path(dir), ec);
  if (ec) return false;
  try {
    // A fresh name created exclusively: whatever is in the folder stays untouched.
    check_writable(sys::text(sys::path(dir) / "probe"));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace icd::core
