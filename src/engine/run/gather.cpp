/*
 * Turns one target into the sorted list of entries for a run. A single file is judged on its own,
 * while a folder is walked with a stack of pending folders. not_a_file looks only at an entry's
 * type, so a pipe or device gets its reason before the check for earlier output would read its
 * content. An empty or missing target gives an empty list.
 */
#include "run/gather.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "core/system.h"
#include "readers/format.h"
#include "run/own_output.h"

namespace icd::run {
namespace fs = std::filesystem;

namespace {

// Why an entry that is not a regular file (once links are followed) cannot be
// read; no value for a folder.
std::optional<std::string> not_a_file(const fs::path& path) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(path, ec);
  const bool is_link = !ec && fs::is_symlink(link);
  const fs::file_status target = fs::status(path, ec);
  if (ec) {
    // Tested before the plain link case, because a looping link is a link too and would otherwise
    // be reported as leading nowhere.
    if (ec.value() == ELOOP) return "a link that leads back to itself";
    if (is_link) return "a link to something that does not exist";
    return "it cannot be looked at (" + ec.message() + ")";
  }
  switch (target.type()) {
    case fs::file_type::regular: return std::nullopt;
    case fs::file_type::directory:
      if (is_link) return "a link to a folder (links to folders are not followed)";
      return std::nullopt;
    case fs::file_type::fifo: return "a named pipe, not a file";
    case fs::file_type::socket: return "a socket, not a file";
    case fs::file_type::block:
    case fs::file_type::character: return "a device, not a file";
    default: return "not a file";
  }
}

}  // namespace

std::vector<Gathered> gather(const std::string& target) {
  auto keep = [&](const std::string& path) { return !is_own_report(path); };
  auto file = [&](const std::string& path) {
    if (keep(path)) return Gathered{path, std::nullopt};
    return Gathered{path, EARLIER_OUTPUT_REASON, true};
  };

  std::vector<Gathered> found;
  std::error_code ec;
  if (target.empty()) return found;
  const fs::path top = core::sys::path(target);
  // The link itself is looked at, not its target, so a broken link counts as present and gets its
  // reason from not_a_file.
  if (!fs::exists(fs::symlink_status(top, ec))) return found;
  if (const auto why = not_a_file(top)) return {{target, why}};
  if (!fs::is_directory(top, ec)) {
    if (keep(target)) found.push_back({target, std::nullopt});
    return found;
  }

  // Top-down walk; a folder that cannot be listed (or not to its end) is
  // listed itself, with the system's reason.
  std::vector<fs::path> pending{top};
  // Reads the shared ec, so it must run before another call overwrites that error.
  auto unlistable = [&](const fs::path& dir) {
    found.push_back({core::sys::text(dir), "a folder that could not be listed (" + ec.message() + ")"});
  };
  while (!pending.empty()) {
    const fs::path dir = pending.back();
    pending.pop_back();
    fs::directory_iterator it(dir, ec);
    if (ec) {
      unlistable(dir);
      continue;
    }
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) {
        unlistable(dir);
        break;
      }
      const std::string name = core::sys::text(it->path().filename());
      const std::string path = core::sys::text(dir / it->path().filename());
      std::error_code ec2;
      // is_directory follows links, so the second test is what keeps linked folders off the stack
      // and the walk out of cycles.
      if (it->is_directory(ec2) && !it->is_symlink(ec2)) {
        pending.push_back(it->path());
        continue;
      }
      if (name.rfind("~$", 0) == 0) continue;
      const std::optional<std::string> why = not_a_file(it->path());
      // A linked folder is exempt from the name test below, since folder names seldom carry a file
      // type's extension.
      const bool folder_link = why && it->is_symlink(ec2) && fs::is_directory(it->path(), ec2);
      if (!folder_link && !readers::format_of_name(name)) continue;
      if (why)
        found.push_back({path, why});
      else
        found.push_back(file(path));
    }
  }
  // Folders come off the stack last in, first out, so only this sort fixes the order. It compares
  // bytes: "B.txt" comes before "a.txt".
  std::sort(found.begin(), found.end(), [](const Gathered& a, const Gathered& b) { return a.path < b.path; });
  return found;
}

}  // namespace icd::run
