// temp_home.h - a fresh, private data directory for one test.
//
// Creates a directory under $TMPDIR (or /tmp), points QUILL_HOME at it for
// the lifetime of the object and removes it with everything in it after.
#ifndef QUILL_TESTS_SUPPORT_TEMP_HOME_H
#define QUILL_TESTS_SUPPORT_TEMP_HOME_H

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace quill::testing {

class TempHome {
 public:
  TempHome() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp ? tmp : "/tmp") + "/quill-test.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    const char *old = std::getenv("QUILL_HOME");
    had_old_ = old != nullptr;
    if (had_old_) old_ = old;
    setenv("QUILL_HOME", path_.c_str(), 1);
  }
  ~TempHome() {
    if (had_old_)
      setenv("QUILL_HOME", old_.c_str(), 1);
    else
      unsetenv("QUILL_HOME");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempHome(const TempHome &) = delete;
  TempHome &operator=(const TempHome &) = delete;

  const std::filesystem::path &path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string old_;
  bool had_old_ = false;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_TEMP_HOME_H
