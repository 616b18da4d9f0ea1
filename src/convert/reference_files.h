// Building the four research cross-reference files from their public
// sources into a folder: the same bytes from the same sources, each file
// checked by the program's own loader before the build counts as done.
#pragma once

#include <string>

namespace icd::convert {

struct ReferenceSources {
  std::string code_list;  // icd10_data.tsv
  std::string tabular;    // icd10cm_tabular_YYYY.xml.gz
  std::string va_dir;     // the folder of cc_taxonomy_master_v0.3.csv and dc_lookup_v0.5.csv
  std::string reviewed;   // data/dc_verified.tsv
  std::string gem;        // 2018_I9gem.txt
};

// Writes dc_reference.json, icd9_gem_reference.json and their manifests to
// `out_dir` and returns a summary of what they hold. Throws on a source that
// cannot be read or is malformed, and when a loader refuses a file built.
std::string build_reference_files(const ReferenceSources& sources, const std::string& out_dir);

}  // namespace icd::convert
