/*
 * Takes the process from command line to exit status. launch() creates the application object,
 * resets the locale, then keeps the window hidden until the consent gate passes, and after that
 * shows it and builds its contents. An exception from the window's setup is caught in launch()
 * itself, while one from an event handler is stored by App::notify and found after exec() returns.
 * Both routes end in crash(), which gives status 1.
 */
#include "gui/launch.h"

#include <QApplication>
#include <QIcon>
#include <QLineEdit>
#include <QMessageBox>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <typeinfo>

#include "core/constants.h"
#include "core/debug_log.h"
#include "core/program_dirs.h"
#include "gui/consent.h"
#include "gui/main_window.h"
#include "gui/window_files.h"
#include "text/unicode.h"

namespace icd::gui {
namespace {

using core::debug;

// Turns a failure that escapes an event handler into the crash path.
class App : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    try {
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      failure = std::string(typeid(ex).name()) + ": " + ex.what() + "\n";
    } catch (...) {
      failure = "Unknown error\n";
    }
    // This is QCoreApplication::exit, not the C function: it asks the event loop to end and
    // returns, so launch() can read failure and unwind normally.
    exit(1);
    return false;
  }
  std::optional<std::string> failure;
};

int crash(const std::string& trace) {
  const auto path = write_crash_log(trace);
  // Trimmed first because the traces end in a newline: "A\nB\n" becomes "A\nB", and the cut after
  // the last newline leaves "B".
  std::string last = text::trim_utf8(trace);
  if (const auto nl = last.rfind('\n'); nl != std::string::npos) last = last.substr(nl + 1);
  if (last.empty()) last = "Unknown error";
  const std::string msg = "The program hit an error and had to stop.\n\n" + last + "\n\n" +
                          (path ? "Details written to:\n" + *path : std::string("The details could not be saved."));
  // The box needs an application object, and a failure to show it is swallowed so that the status
  // is still returned.
  try {
    if (qApp) QMessageBox::critical(nullptr, "ZIZ-10 Ezudedoze - error", QString::fromStdString(msg));
  } catch (...) {
  }
  return 1;
}

void set_icon(MainWindow& win) {
  const std::string dir = core::install_dir();
  QIcon icon(QString::fromStdString(dir + "/appicon.ico"));
  // An icon made from an unreadable file need not be null, so an empty size list is tested too.
  if (icon.isNull() || icon.availableSizes().isEmpty()) icon = QIcon(QString::fromStdString(dir + "/appicon.png"));
  // Installed, the icon comes from the desktop's icon theme.
  if (icon.isNull() || icon.availableSizes().isEmpty()) icon = QIcon::fromTheme("icd-extract");
  if (icon.isNull()) return;
  win.setWindowIcon(icon);
  QApplication::setWindowIcon(icon);
}

}  // namespace

void use_c_locale() {
  std::setlocale(LC_ALL, "C");
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "C");
}

int launch(int argc, char** argv) {
  debug(std::string("launch: start, program ") + (argc > 0 ? argv[0] : ""));
#ifdef __linux__
  // Qt ends the process when it cannot reach a display; say so instead.
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    std::fprintf(stderr,
                 "ERROR: no display to open the window on. Give a file or folder to scan on the command line.\n");
    return 1;
  }
#endif
  App app(argc, argv);
  use_c_locale();
  QApplication::setApplicationName("icd-extract");
  QApplication::setApplicationVersion(QString::fromStdString(std::string(core::VERSION)));
  QGuiApplication::setDesktopFileName("com.kestrovan.icd_extract");
  int status = 0;
  try {
    MainWindow win;
    debug("launch: main window created");
    set_icon(win);
    debug("launch: main window hidden, consent gate next");
    const auto [allowed, note] = require_acceptance(&win, std::string(core::VERSION));
    debug(std::string("launch: consent gate ") + (allowed ? "passed" : "declined"));
    if (!allowed) return 0;
    win.show();
    debug("launch: main window shown");
    win.build(note);
    // A file or folder named on the command line, or by the desktop's "Open
    // with", is the target.
    const QStringList args = QCoreApplication::arguments();
    // Must follow build(), which creates the field and fills it with the last target; argument 0
    // is the program.
    if (args.size() > 1) win.target_field()->setText(args.at(1));
    status = app.exec();
    if (app.failure) return crash(*app.failure);
  } catch (const std::exception& e) {
    // win is already destroyed here, but app outlives the try block, so crash() can still show its
    // box.
    return crash(std::string(typeid(e).name()) + ": " + e.what() + "\n");
  }
  return status;
}

}  // namespace icd::gui
