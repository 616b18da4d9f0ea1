/*
 * Finds the code list, loads it in full to count its codes, and turns a load failure into text for
 * the caller to show.
 */
#include "app/code_list_info.h"

#include <filesystem>

#include "core/code_list.h"
#include "core/file_io.h"
#include "core/program_dirs.h"
#include "core/system.h"

namespace icd::app {

CodeListInfo code_list_info() {
  namespace fs = std::filesystem;
  CodeListInfo info;
  info.looked_in = core::data_dirs();
  const auto dir = core::find_data_dir(core::CODE_LIST_FILE);
  // With no folder holding the list, `path` stays empty and `looked_in` is what the caller has to
  // explain it.
  if (!dir) return info;
  info.path = core::sys::join(*dir, core::CODE_LIST_FILE);
  try {
    info.codes = core::load_codes(*dir).size();
  } catch (const std::exception& e) {
    info.problem = e.what();
  }
  // The note is read even when the list failed to load; without a line break, `find` gives npos
  // and all the text read is kept.
  if (const auto head = core::read_head(core::sys::join(*dir, CODE_LIST_SOURCE_FILE), 2000))
    info.source = head->substr(0, head->find('\n'));
  return info;
}

std::string looked_in_text(const std::vector<std::string>& folders) {
  std::string s = "Looked in: ";
  for (std::size_t i = 0; i < folders.size(); ++i) s += (i ? ", " : "") + folders[i];
  return s;
}

}  // namespace icd::app
