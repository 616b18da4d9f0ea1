/*
 * Turns run events into text on standard error, as the mode given at construction decides. In
 * status-line mode update() redraws one line in place, and status_ holds what is on screen, so
 * that write_line() can erase it before it prints and notice() can put it back afterwards. The two
 * stop queries pass on what the console functions report.
 */
#include "cli/terminal_observer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>

#include "cli/console.h"
#include "text/utf.h"

namespace icd::cli {
namespace {

std::string clock_text(double seconds) {
  // Rounded before the split, so 59.6 s shows as 1:00 and not 0:60. Minutes are not folded into
  // hours: 3700 s shows as 61:40.
  const long s = std::lround(seconds);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

// "[3/9] scan.pdf: OCR page 4 of 9 - 0:12, about 20 s left (Ctrl+C stops)"
std::string status_text(const core::RunProgress& p) {
  std::string s = "[";
  // The current file is one past those done; the minimum keeps a finished run of 9 at 9/9 instead
  // of 10/9.
  s += std::to_string(std::min(p.files_done + 1, p.files_total));
  s += "/";
  s += std::to_string(p.files_total);
  s += "] ";
  // While scanned pages are read, the file they belong to: other files may
  // have started since.
  s += p.ocr_total > p.ocr_done && !p.ocr_file.empty() ? p.ocr_file : p.file;
  if (p.ocr_total > p.ocr_done)
    s += ": OCR page " + std::to_string(p.ocr_done + 1) + " of " + std::to_string(p.ocr_total);
  else if (p.pages_total > 0)
    s += ": page " + std::to_string(p.pages_done) + " of " + std::to_string(p.pages_total);
  s += " - " + clock_text(p.elapsed);
  if (p.left) s += ", about " + core::duration_text(*p.left) + " left";
  return s + " (Ctrl+C stops)";
}

}  // namespace

TerminalObserver::Mode TerminalObserver::mode_for(bool quiet) {
  if (quiet) return Mode::kQuiet;
  return stderr_is_terminal() ? Mode::kStatusLine : Mode::kLines;
}

void TerminalObserver::write_line(const std::string& line) {
  clear_status();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void TerminalObserver::progress(const std::string& line) {
  if (mode_ == Mode::kLines) write_line(line);
}

void TerminalObserver::notice(const std::string& line) {
  if (mode_ == Mode::kQuiet) return;
  // Copied first, because write_line() empties status_ through clear_status().
  const std::string status = status_;
  write_line(line);
  if (mode_ == Mode::kStatusLine && !status.empty()) {
    status_ = status;
    std::fputs(status_.c_str(), stderr);
    std::fflush(stderr);
  }
}

void TerminalObserver::update(const core::RunProgress& p) {
  if (mode_ != Mode::kStatusLine) return;
  std::string line = status_text(p);
  // One screen line: cut to the terminal's width, counting code points.
  const std::u32string u = text::decode_lenient(line);
  // One column stays free: a line that wrapped would leave its first part behind, since "\r" goes
  // back only to the start of the last screen row.
  const std::size_t width = terminal_width() - 1;
  if (u.size() > width) line = text::encode(std::u32string_view(u).substr(0, width));
  status_ = line;
  std::fputs("\r\x1b[K", stderr);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

void TerminalObserver::clear_status() {
  if (status_.empty()) return;
  std::fputs("\r\x1b[K", stderr);
  std::fflush(stderr);
  status_.clear();
}

bool TerminalObserver::stop_requested() { return stop_signalled(); }
bool TerminalObserver::end_now_requested() { return end_now_signalled(); }

}  // namespace icd::cli
