/*
 * Shows the terms, compares one line of input with the exact phrase and has a match recorded,
 * returning 0 only when at least one record was written and 3 otherwise.
 */
#include "cli/accept_terms.h"

#include <string>
#include <vector>

#include "app/terms.h"
#include "core/constants.h"

namespace icd::cli {

int accept_terms(std::istream& in, std::ostream& out, bool interactive) {
  const std::string rule(78, '-');
  out << "Terms of use of version " << core::VERSION << "\n"
      << rule << "\n"
      << app::disclaimer_text(78) << rule << "\n";
  if (interactive) out << "\nTo accept these terms, type  I accept  and press Enter: " << std::flush;
  // Stays empty when the input is closed or has no line, which then counts as a refusal.
  std::string answer;
  std::getline(in, answer);
  if (answer != "I accept") {
    // On a terminal the user's Enter has already ended the prompt line; without a prompt the line
    // break is added here.
    out << (interactive ? "" : "\n") << "Not accepted; nothing was recorded.\n";
    return 3;
  }
  const std::vector<std::string> written = app::record_acceptance(std::string(core::VERSION));
  if (written.empty()) {
    out << "Accepted, but no folder could hold the record of it, so the terms will be asked again.\n";
    return 3;
  }
  for (const auto& path : written) out << "Terms accepted - recorded in " << path << "\n";
  return 0;
}

}  // namespace icd::cli
