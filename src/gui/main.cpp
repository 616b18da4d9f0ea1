// icd_extract_gui: the window program.
#include "gui/launch.h"
#include "readers/ocr.h"

int main(int argc, char** argv) {
  icd::readers::prepare_ocr_environment();
  return icd::gui::launch(argc, argv);
}
