#include "gui/window_files.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/acceptance.h"
#include "core/constants.h"
#include "core/file_io.h"
#include "core/local_time.h"
#include "core/program_dirs.h"
#include "text/lines.h"
#include "text/unicode.h"
#include "text/utf.h"

namespace icd::gui {
namespace fs = std::filesystem;

std::optional<std::string> settings_path() {
  const auto rec = app::acceptance_path();
  if (!rec) return std::nullopt;
  return (fs::path(*rec).parent_path() / SETTINGS_NAME).string();
}

std::string load_last_target() {
  try {
    const auto path = settings_path();
    if (!path) return {};
    const auto head = core::read_head(*path, 1 << 20);
    if (!head) return {};
    const std::u32string text = text::decode_lenient(*head);
    for (std::u32string_view line : text::split_lines(text))
      if (line.rfind(U"last_target=", 0) == 0) return text::encode(text::trim(line.substr(line.find(U'=') + 1)));
  } catch (...) {
  }
  return {};
}

void save_last_target(const std::string& target) {
  try {
    if (const auto path = settings_path()) core::write_file(*path, "last_target=" + target + "\n");
  } catch (...) {
  }
}

std::string report_path(const std::string& target) {
  std::error_code ec;
  const fs::path t(target);
  const fs::path first = fs::is_directory(t, ec) ? t : t.parent_path();
  for (const fs::path& dir : {first.empty() ? fs::path(".") : first, fs::path(core::install_dir()), fs::path(".")}) {
    const fs::path probe = dir / ".icd_write_test";
    if (std::FILE* f = std::fopen(probe.c_str(), "wb")) {
      std::fclose(f);
      if (fs::remove(probe, ec)) return (dir / core::DEFAULT_REPORT).string();
    }
  }
  return std::string(core::DEFAULT_REPORT);
}

std::optional<std::string> write_crash_log(const std::string& trace) {
  std::vector<fs::path> dirs{fs::path(core::install_dir())};
  if (const char* la = std::getenv("LOCALAPPDATA"); la && *la) dirs.push_back(fs::path(la) / core::USER_DIR_NAME);
  dirs.push_back(fs::current_path());
  const std::string entry = "\n===== " + core::local_time("%Y-%m-%d %H:%M:%S") + " version " +
                            std::string(core::VERSION) + " =====\n" + trace;
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    const fs::path path = dir / ERROR_LOG_NAME;
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
      const bool ok = std::fwrite(entry.data(), 1, entry.size(), f) == entry.size();
      if (std::fclose(f) == 0 && ok) return path.string();
    }
  }
  return std::nullopt;
}

}  // namespace icd::gui
