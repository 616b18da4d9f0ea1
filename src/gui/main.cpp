// icd_extract_gui: the window program.
#include "gui/main_window.h"

int main(int argc, char** argv) { return icd::gui::launch(argc, argv); }
