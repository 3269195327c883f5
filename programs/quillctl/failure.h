// failure.h - how a command ends when it cannot do what was asked.
//
// Exit codes of quillctl (stable; scripts may rely on them):
//   0  success (also when there was nothing to change)
//   1  refused: the library, a store, or a safety check of quillctl said no;
//      the status is printed with its name and a sentence
//   2  usage error: unknown command, option or field, a missing argument, a
//      value that does not parse, a path or name that is plainly a mistake
//   3  no usable data directory: missing, holding no stores, not
//      initialised (run init), or closed to this user
#ifndef QUILLCTL_FAILURE_H
#define QUILLCTL_FAILURE_H

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quillctl {

inline constexpr int kExitOk = 0;
inline constexpr int kExitRefused = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNoHome = 3;

// Thrown by a command that stops; main() prints it and exits with its code.
class Failure : public std::runtime_error {
 public:
  Failure(int exit_code, std::string message, std::optional<int32_t> status = std::nullopt)
      : std::runtime_error(std::move(message)), exit_code_(exit_code), status_(status) {}
  int exit_code() const { return exit_code_; }
  // The status of the refused call, when a call was refused.
  const std::optional<int32_t> &status() const { return status_; }

 private:
  int exit_code_;
  std::optional<int32_t> status_;
};

// Stops with exit code 1 for a call refused with `status`.  The message is
// the status with its name and sentence, then `detail` (what exactly was
// wrong, with limits where a value was out of range) when given.
[[noreturn]] void refuse(int32_t status, const std::string &detail = {});

// Stops with exit code 1 when `status` is not 0; see refuse().
inline void check(int32_t status, const std::string &detail = {}) {
  if (status != 0) refuse(status, detail);
}

// Stops with exit code 2.
[[noreturn]] void usage_error(const std::string &message);

}  // namespace quillctl

#endif  // QUILLCTL_FAILURE_H
