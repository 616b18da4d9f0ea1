// icd_extract_convert_codes: builds icd10_data.tsv from the CDC's ICD-10-CM
// release files (icd10cm_order_YYYY.txt and/or icd10cm_codes_YYYY.txt).
#include <CLI/CLI.hpp>

#include <iostream>

#include "convert/cdc_release.h"
#include "core/constants.h"
#include "core/file_io.h"

// Exit status is 0 after the list is written, 2 when neither input is named, and 1 when reading,
// parsing or writing throws.
int main(int argc, char** argv) {
  CLI::App app{"Convert the CDC ICD-10-CM release files to icd10_data.tsv, the code list icd_extract reads.",
               "icd_extract_convert_codes"};
  app.set_version_flag("--version", std::string("icd_extract_convert_codes ") + std::string(icd::core::VERSION));
  app.footer(
      "Download the ICD-10-CM release (the \"Code Descriptions in Tabular Order\" files) from the CDC, then:\n"
      "  icd_extract_convert_codes --order icd10cm_order_2026.txt -o ~/.local/share/ICD_Tool/icd10_data.tsv\n"
      "The list in the per-user data folder is used in place of the installed one.");
  std::string order, codes, output = "icd10_data.tsv";
  app.add_option("--order", order, "the fixed-width order file (icd10cm_order_YYYY.txt)");
  app.add_option("--codes", codes, "the plain codes file (icd10cm_codes_YYYY.txt)");
  app.add_option("-o,--output", output, "file to write");
  // On a bad argument, and also for --help and --version, this macro prints the message and
  // returns from main with CLI11's own exit code, so nothing below it runs.
  CLI11_PARSE(app, argc, argv);
  if (order.empty() && codes.empty()) {
    std::cerr << "ERROR: give --order, --codes, or both.\n";
    return 2;
  }
  try {
    using namespace icd::convert;
    // Either source may be left out: its entries are then simply empty, and to_tsv receives both
    // lists whatever was given.
    const Entries o = order.empty() ? Entries{} : parse_order_file(as_utf8(icd::core::read_file(order)));
    const Entries c = codes.empty() ? Entries{} : parse_codes_file(as_utf8(icd::core::read_file(codes)));
    const std::string tsv = to_tsv(o, c);
    // The whole list is built in memory first, so a source that cannot be read or parsed leaves an
    // existing output file as it was.
    icd::core::write_file(output, tsv);
    // The number reported is the count of line ends in the text just written.
    std::cout << "Wrote " << std::count(tsv.begin(), tsv.end(), '\n') << " codes to " << output << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << e.what() << "\n";
    return 1;
  }
}
