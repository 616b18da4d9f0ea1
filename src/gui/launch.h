// The window program: builds the window behind the consent gate and runs it;
// writes the crash log and shows the error box for a failure that ends it.
#pragma once

namespace icd::gui {

// Returns the process status.
int launch(int argc, char** argv);

// Puts the process back in the C locale (characters in UTF-8) once the
// application object has set it from the environment: records are read and
// every output written by the same rules under any user locale. What the
// window shows in the user's language comes from QLocale, which reads the
// environment itself.
void use_c_locale();

}  // namespace icd::gui
