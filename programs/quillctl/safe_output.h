// safe_output.h - what quillctl prints never carries a control character
// that came from a name or a path.
//
// Repository and file-set names and paths are whatever the library
// accepted, which may include ESC, a newline or other control characters
// (quillctl itself refuses them, other hosts may not).  Printed raw, ESC
// sequences would steer the terminal and a newline would forge a line.
#ifndef QUILLCTL_SAFE_OUTPUT_H
#define QUILLCTL_SAFE_OUTPUT_H

#include <ostream>
#include <string>

namespace quillctl {

// `text` with each control character (below 0x20, and 0x7f) as \xNN, and
// each backslash as it is.  For a value printed inside a line: a table
// cell, a name in a sentence.
std::string escape_controls(const std::string &text);

// Makes `out` escape every control character written to it except the
// newline, the tab and the carriage return that quillctl's own text uses,
// for the rest of the process.  JSON output escapes its own.
void guard_stream(std::ostream &out);

}  // namespace quillctl

#endif  // QUILLCTL_SAFE_OUTPUT_H
