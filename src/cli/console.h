// The terminal the command line runs in, one implementation per platform
// (console_posix.cpp, console_windows.cpp): whether standard streams are a
// terminal, its width, and Ctrl+C.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace icd::cli {

// Sets the terminal up for UTF-8 text and the status line's escape
// sequences, where it needs to be told.
void prepare_console();

// The program's arguments as UTF-8 (on Windows, as the system gave them, not
// in the ANSI code page).
std::vector<std::string> utf8_arguments(int argc, char** argv);

// A desktop the window program can open on.
bool desktop_available();

// Starts `program` (with no arguments) in place of this one: on POSIX this
// process becomes it; on Windows it is started and this process may end.
// Returns the system's description when it cannot be started.
std::string start_instead(const std::string& program);

bool stdin_is_terminal();
bool stderr_is_terminal();

// Columns of the terminal on standard error; 80 when unknown.
std::size_t terminal_width();

// Makes the first Ctrl+C (SIGINT) or SIGTERM a stop request: the file in
// hand ends within a second or two and the partial report is written. A
// second Ctrl+C asks to write what is done now, without waiting for the file
// in hand; a third ends the program at once.
void install_stop_signals();

// A stop signal has arrived.
bool stop_signalled();
// A second Ctrl+C has arrived: write what is done and end.
bool end_now_signalled();

// Exit status of a run stopped by a signal.
inline constexpr int STOPPED_STATUS = 130;

// The stop notices, shown on standard error.
inline constexpr char STOPPING_NOTICE[] =
    "\nStopping: the file in hand ends in a moment and the partial report will be written. "
    "(Ctrl+C again writes what is done now.)\n";
inline constexpr char ENDING_NOTICE[] =
    "\nWriting what is done now; the file in hand is left unread. (Ctrl+C again ends at once, with no report.)\n";
inline constexpr char STOPPED_AT_ONCE[] = "\nStopped at once.\n";

}  // namespace icd::cli
