// icd_build_references: builds the research cross-reference files that ship
// beside the code list (dc_reference.json, icd9_gem_reference.json and their
// manifests) from public tables, the same bytes from the same sources.
#include <CLI/CLI.hpp>

#include <iostream>

#include "convert/reference_files.h"
#include "core/constants.h"

// Takes five required source paths and an output folder, the current one by default, hands them to
// build_reference_files() and prints the text that returns. A standard exception from the build
// goes to standard error and makes the exit code 1.
int main(int argc, char** argv) {
  CLI::App app{
      "Build the research cross-reference files (dc_reference.json, icd9_gem_reference.json and their "
      "manifests) from VA's condition tables, the ICD-10-CM code list and tabular list, the reviewed "
      "table and the ICD-9-CM to ICD-10-CM GEM.",
      "icd_build_references"};
  app.set_version_flag("--version", std::string("icd_build_references ") + std::string(icd::core::VERSION));
  std::string code_list, tabular, va, reviewed, gem, out = ".";
  app.add_option("--code-list", code_list, "the ICD-10-CM code list (icd10_data.tsv)")->required();
  app.add_option("--tabular", tabular, "the ICD-10-CM tabular list (icd10cm_tabular_YYYY.xml.gz)")->required();
  app.add_option("--va-conditions", va, "the folder of VA's condition and DC tables")->required();
  app.add_option("--reviewed", reviewed, "the reviewed table (data/dc_verified.tsv)")->required();
  app.add_option("--gem", gem, "the forward diagnosis GEM (2018_I9gem.txt)")->required();
  app.add_option("-o,--out-dir", out, "the folder to write the four files to");
  // The macro itself returns from main on --help, --version or a parse error, so the build below
  // does not start in those cases.
  CLI11_PARSE(app, argc, argv);
  try {
    // The paths go in by position and are all strings, so two swapped ones would still compile.
    std::cout << icd::convert::build_reference_files({code_list, tabular, va, reviewed, gem}, out);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
}
