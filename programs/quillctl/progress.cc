// progress.cc - the progress bar of long operations, on standard error.
#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace quillctl {

// Draws a one-line progress display that overwrites itself on standard error. The constructor
// decides once whether it is shown; percent and working build the text and pass it to draw, which
// does nothing when it is not. finish ends the line, and the destructor calls it too.
std::string progress_bar(int percent, int width) {
  const int p = std::clamp(percent, 0, 100);
  // Rounds down: 42 percent at width 30 gives 12 marks, and 99 gives 29, so the bar is full only
  // at 100.
  const int filled = p * width / 100;
  std::string text = "[" + std::string(static_cast<size_t>(filled), '#') +
                     std::string(static_cast<size_t>(width - filled), '.') + "] ";
  const std::string number = std::to_string(p);
  return text + std::string(3 - number.size(), ' ') + number + "%";
}

Progress::Progress(const Globals &g, std::string label)
    : label_(std::move(label)),
      shown_(!g.json && !g.quiet && isatty(STDERR_FILENO) != 0),
      start_(std::chrono::steady_clock::now()) {}

Progress::~Progress() { finish(); }

void Progress::draw(const std::string &text) {
  if (!shown_) return;
  // "\r": back to the line's start; "\033[K": clear what is left of it.
  std::fprintf(stderr, "\r%s %s\033[K", label_.c_str(), text.c_str());
  std::fflush(stderr);
  drawn_ = true;
}

void Progress::percent(int value, const std::string &state) { draw(progress_bar(value, 30) + " " + state); }

void Progress::working(const std::string &state) {
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count();
  draw(state + " (" + std::to_string(seconds) + " s)");
}

void Progress::finish() {
  // Clearing drawn_ below keeps the destructor from writing a second newline after an explicit
  // finish.
  if (!drawn_) return;
  std::fputc('\n', stderr);
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace quillctl
