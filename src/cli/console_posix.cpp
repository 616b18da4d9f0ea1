// The terminal on Linux and other POSIX systems.
#include "cli/console.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace icd::cli {
namespace {

// 0 running, 1 stopping, 2 writing what is done now. Set in the signal
// handler and read by the reading threads: an atomic (a lock-free one is
// safe in a handler), where a volatile would race with those threads.
std::atomic<int> g_stop{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int sig) {
  const int was = g_stop.load();
  if (was == 0 || sig != SIGINT) {
    if (was == 0) {
      (void)!::write(STDERR_FILENO, STOPPING_NOTICE, sizeof STOPPING_NOTICE - 1);
      g_stop = 1;
    }
    return;
  }
  if (was == 1) {
    g_stop = 2;
    (void)!::write(STDERR_FILENO, ENDING_NOTICE, sizeof ENDING_NOTICE - 1);
    return;
  }
  (void)!::write(STDERR_FILENO, STOPPED_AT_ONCE, sizeof STOPPED_AT_ONCE - 1);
  ::_exit(STOPPED_STATUS);
}

}  // namespace

void prepare_console() {}

std::vector<std::string> utf8_arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

bool desktop_available() {
  return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY") || std::getenv("QT_QPA_PLATFORM");
}

std::string start_instead(const std::string& program) {
  if (::access(program.c_str(), X_OK) != 0) return std::strerror(errno);
  char* const args[] = {const_cast<char*>(program.c_str()), nullptr};
  ::execv(program.c_str(), args);
  return std::strerror(errno);
}

bool stdin_is_terminal() { return ::isatty(STDIN_FILENO) != 0; }
bool stderr_is_terminal() { return ::isatty(STDERR_FILENO) != 0; }

std::size_t terminal_width() {
  winsize ws{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 10) return ws.ws_col;
  return 80;
}

void install_stop_signals() {
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  // A closed terminal, and a reader of the output that went away (the report
  // piped to head), stop the run as SIGTERM does: what is done is written,
  // the files beside the report too; a write to the closed pipe then fails
  // instead of ending the program.
  ::sigaction(SIGHUP, &sa, nullptr);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

bool stop_signalled() { return g_stop != 0; }
bool end_now_signalled() { return g_stop >= 2; }

}  // namespace icd::cli
