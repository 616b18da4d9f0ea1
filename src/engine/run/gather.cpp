#include "run/gather.h"

#include <algorithm>
#include <filesystem>

#include "core/file_types.h"
#include "run/own_output.h"

namespace icd::run {
namespace fs = std::filesystem;

namespace {

std::string absolute_normal(const std::string& p) {
  std::error_code ec;
  fs::path a = fs::absolute(p, ec);
  if (ec) a = p;
  return a.lexically_normal().string();
}

}  // namespace

std::vector<std::string> gather(const std::string& target, const std::optional<std::string>& output) {
  const std::optional<std::string> own = output ? std::optional(absolute_normal(*output)) : std::nullopt;
  auto keep = [&](const std::string& path) {
    if (own && absolute_normal(path) == *own) return false;
    return !is_own_report(path);
  };

  std::vector<std::string> files;
  std::error_code ec;
  if (target.empty()) return files;
  if (fs::is_regular_file(target, ec)) {
    if (keep(target)) files.push_back(target);
    return files;
  }
  if (!fs::is_directory(target, ec)) return files;

  // Top-down walk; folders that cannot be listed are passed over, links to
  // folders are not followed.
  std::vector<fs::path> pending{fs::path(target)};
  while (!pending.empty()) {
    const fs::path dir = pending.back();
    pending.pop_back();
    fs::directory_iterator it(dir, ec);
    if (ec) continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      const fs::directory_entry& e = *it;
      const std::string name = e.path().filename().string();
      std::error_code ec2;
      if (e.is_directory(ec2)) {
        if (!e.is_symlink(ec2)) pending.push_back(e.path());
        continue;
      }
      if (!e.is_regular_file(ec2)) continue;
      if (name.rfind("~$", 0) == 0) continue;
      if (!core::file_kind(name)) continue;
      const std::string path = (dir / name).string();
      if (keep(path)) files.push_back(path);
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace icd::run
