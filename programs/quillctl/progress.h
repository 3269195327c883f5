// progress.h - the progress bar of quillctl's long operations.
#ifndef QUILLCTL_PROGRESS_H
#define QUILLCTL_PROGRESS_H

#include <chrono>
#include <string>

#include "commands.h"

namespace quillctl {

// A progress line on standard error, redrawn in place: shown only when
// standard error is a terminal and neither --json nor --quiet was given,
// so that nothing of it reaches a pipe, a file or a script's output.  Each
// redraw clears the rest of the line, so a shorter text never keeps the
// end of a longer one.
class Progress {
 public:
  Progress(const Globals &g, std::string label);
  ~Progress();
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;

  // A known share: "[####......]  42% state".
  void percent(int value, const std::string &state);
  // An unknown share: the seconds since the start and the state.
  void working(const std::string &state);
  // Ends the line (the next output starts on a line of its own).
  void finish();

 private:
  void draw(const std::string &text);
  std::string label_;
  bool shown_ = false, drawn_ = false;
  std::chrono::steady_clock::time_point start_;
};

// The bar of `percent` (0..100, clamped) `width` characters wide.
std::string progress_bar(int percent, int width);

}  // namespace quillctl

#endif  // QUILLCTL_PROGRESS_H
