// The window program: builds the window behind the consent gate and runs it;
// writes the crash log and shows the error box for a failure that ends it.
#pragma once

namespace icd::gui {

// Returns the process status.
int launch(int argc, char** argv);

}  // namespace icd::gui
