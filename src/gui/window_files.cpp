/*
 * Keeps the window's small files: a key=value settings file, the place for the report, and the
 * crash log. Loading a setting scans the file's lines afresh, and saving one rewrites the file
 * from those lines, so nothing is cached between calls. Settings are a convenience here: a failure
 * while loading gives an empty value and one while saving is dropped, so neither stops the window.
 * The report and the crash log each go through a list of folders in order and take the first that
 * works.
 */
#include "gui/window_files.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/acceptance.h"
#include "app/settings.h"
#include "core/constants.h"
#include "core/errors.h"
#include "core/file_io.h"
#include "core/local_time.h"
#include "core/program_dirs.h"
#include "core/system.h"
#include "readers/ocr_cache.h"
#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::gui {
namespace fs = std::filesystem;

std::optional<std::string> settings_path() { return app::settings_path(); }

namespace {

// The settings file's lines, each "key=value"; none when there is no file.
std::vector<std::string> setting_lines() {
  std::vector<std::string> lines;
  const auto path = settings_path();
  if (!path) return lines;
  const auto head = core::read_head(*path, 1 << 20);
  if (!head) return lines;
  const std::u32string text = text::decode_lenient(*head);
  // The lines are views, so each is encoded into a string of its own before the decoded text goes
  // away.
  for (std::u32string_view line : text::split_lines(text)) lines.push_back(text::encode(line));
  return lines;
}

}  // namespace

std::string load_setting(const std::string& key) {
  try {
    // The "=" is part of the prefix, so that asking for "jobs" doesn't match a line such as
    // "jobs_max=4".
    const std::string prefix = key + "=";
    for (const std::string& line : setting_lines())
      if (line.rfind(prefix, 0) == 0) return text::trim_utf8(line.substr(prefix.size()));
  } catch (...) {
  }
  // An unset key, an empty value and a failed read look the same to the caller.
  return {};
}

// With "jobs=4" and "last_target=a" in the file, saving jobs as 8 writes "jobs=8" and then
// "last_target=a". Repeated lines of the same key and blank lines are dropped on the way. The
// value must fit on one line, since the file is read back line by line.
void save_setting(const std::string& key, const std::string& value) {
  try {
    const auto path = settings_path();
    if (!path) return;
    // The other settings stay as they are; this one is written first.
    std::string text = key + "=" + value + "\n";
    for (const std::string& line : setting_lines())
      if (line.rfind(key + "=", 0) != 0 && !line.empty()) text += line + "\n";
    core::write_private_file(*path, text);
  } catch (...) {
  }
}

std::string load_last_target() { return load_setting("last_target"); }

void save_last_target(const std::string& target) { save_setting("last_target", target); }

// Accepts digits only: "12" gives 12, while "4x" and "-2" give 0, the same as unset. The check
// before each digit keeps the int from overflowing: "10009" still passes, but "10010" gives 0
// because 1001 has been reached before its last digit.
int load_jobs() {
  const std::string v = load_setting("jobs");
  int jobs = 0;
  for (char c : v) {
    if (c < '0' || c > '9' || jobs > 1000) return 0;
    jobs = jobs * 10 + (c - '0');
  }
  return jobs;
}

std::string report_path(const std::string& target) {
  std::error_code ec;
  const fs::path t = core::sys::path(target);
  // With the error_code form a target that doesn't exist counts as a file and its parent folder is
  // tried. A bare name such as "scan.pdf" has an empty parent, which becomes "." below.
  const fs::path first = fs::is_directory(t, ec) ? t : t.parent_path();
  // Never into an installation: after the target's folder come only the
  // account's own folders.
  std::vector<std::string> dirs{first.empty() ? std::string(".") : core::sys::text(first)};
  for (const std::string& d : core::candidate_dirs()) dirs.push_back(d);
  dirs.emplace_back(".");
  for (const std::string& dir : dirs)
    if (fs::is_directory(core::sys::path(dir), ec) && core::writable(dir))
      return core::sys::join(dir, core::DEFAULT_REPORT);
  // No folder passed, so the bare name is returned and the failure shows when the report is
  // written.
  return std::string(core::DEFAULT_REPORT);
}

std::string clear_ocr_cache_text() {
  const auto dir = readers::default_ocr_cache_dir();
  if (!dir) return "There is no OCR cache: this account has no per-user folder.";
  try {
    return "OCR cache cleared: " + std::to_string(readers::clear_ocr_cache(*dir)) + " page(s) removed.";
  } catch (const std::exception& e) {
    return std::string("The OCR cache could not be cleared: ") + e.what();
  }
}

// Folders are tested by writing to them: if opening, writing or closing fails, the next one is
// tried. Append mode keeps the earlier entries.
std::optional<std::string> write_crash_log(const std::string& trace) {
  std::vector<fs::path> dirs;
  for (const std::string& d : core::candidate_dirs()) dirs.push_back(core::sys::path(d));
  dirs.push_back(fs::current_path());
  const std::string entry = core::sys::platform_lines("\n===== " + core::local_time("%Y-%m-%d %H:%M:%S") + " version " +
                                                      std::string(core::VERSION) + " =====\n" + trace);
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const std::string path = core::sys::text(dir / ERROR_LOG_NAME);
    if (std::FILE* f = core::sys::open(path, "ab")) {
      const bool ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size();
      // Buffered bytes may reach the disk only at fclose, so its result counts as well as that of
      // fwrite.
      if (std::fclose(f) == 0 && ok) return path;
    }
  }
  return std::nullopt;
}

}  // namespace icd::gui
