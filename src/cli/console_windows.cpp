// The terminal on Windows: the console's code page, its escape sequences,
// its width and Ctrl+C, through the console API.
#include "cli/console.h"

#include <windows.h>

#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cstdio>

namespace icd::cli {
namespace {

// 0 running, 1 stopping, 2 writing what is done now.
std::atomic<int> g_stop{0};

// Writes straight to the system handle, not through the C or C++ streams, so the event thread does
// not wait on a stream the main thread is using. A failed write is ignored.
void write_stderr(const char* text, std::size_t n) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(n), &written, nullptr);
}

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI on_console_event(DWORD event) {
  // FALSE hands other events, such as logoff, on to the next handler and finally to the system's
  // default.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  const int was = g_stop.load();
  // Ctrl+C and Ctrl+Break step the state from 0 to 1 to 2, and then end the process. Closing the
  // console only ever sets 1 from 0, so it never lowers a 2.
  if (was == 0 || event == CTRL_CLOSE_EVENT) {
    if (was == 0) g_stop = 1;
    write_stderr(STOPPING_NOTICE, sizeof STOPPING_NOTICE - 1);
  } else if (was == 1) {
    g_stop = 2;
    write_stderr(ENDING_NOTICE, sizeof ENDING_NOTICE - 1);
  } else {
    write_stderr(STOPPED_AT_ONCE, sizeof STOPPED_AT_ONCE - 1);
    ::ExitProcess(STOPPED_STATUS);
  }
  // TRUE marks the event as handled; otherwise the default handler would end the process before
  // the report is written.
  return TRUE;
}

std::string narrow(const wchar_t* w) {
  // The length -1 makes the count include the terminator: "abc" gives 4, and the string below gets
  // 3 characters.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  // 0 means the conversion failed and 1 that the text is empty; both give an empty string.
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, w, -1, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace

void prepare_console() {
  ::SetConsoleOutputCP(CP_UTF8);
  const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode fails when standard error goes to a file or a pipe, and the mode is then left
  // alone.
  if (::GetConsoleMode(err, &mode)) ::SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

std::vector<std::string> utf8_arguments(int argc, char** argv) {
  int n = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  // If the system cannot split the command line, the arguments are taken as the C runtime passed
  // them.
  if (!wide) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(narrow(wide[i]));
  ::LocalFree(wide);
  return out;
}

bool desktop_available() { return true; }

std::string start_instead(const std::string& program) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, program.c_str(), -1, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, program.c_str(), -1, wide.data(), n);
  // wide still holds the terminator counted in n, so c_str() is used to drop it before the closing
  // quote. The quotes keep a path with spaces as one argument, and CreateProcessW needs this
  // buffer to be writable.
  std::wstring command = L"\"" + std::wstring(wide.c_str()) + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(wide.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    char buf[512] = {};
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ::GetLastError(), 0, buf,
                     sizeof buf, nullptr);
    std::string why(buf);
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ')) why.pop_back();
    return why.empty() ? std::string("it could not be started") : why;
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
  // An empty string means the program was started; closing the two handles does not end it.
  return {};
}

bool stdin_is_terminal() { return ::_isatty(::_fileno(stdin)) != 0; }
bool stderr_is_terminal() { return ::_isatty(::_fileno(stderr)) != 0; }

std::size_t terminal_width() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) {
    // Both edges are inclusive, hence the 1: Left 0 and Right 119 make 120 columns. This is the
    // visible window, not the wider scroll buffer.
    const int cols = info.srWindow.Right - info.srWindow.Left + 1;
    if (cols > 10) return static_cast<std::size_t>(cols);
  }
  return 80;
}

void install_stop_signals() { ::SetConsoleCtrlHandler(on_console_event, TRUE); }

bool stop_signalled() { return g_stop.load() != 0; }
bool end_now_signalled() { return g_stop.load() >= 2; }

}  // namespace icd::cli
