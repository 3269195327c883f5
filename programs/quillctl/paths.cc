// paths.cc - checking a directory given on the command line.
#include "paths.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "failure.h"
#include "ports/formats/limits.h"

namespace quillctl {

// Vets a directory given on the command line and turns it into a buffer the library may edit.
// path_buffer calls check_path first, on the text as typed, so a message quotes the user's own
// spelling. A path that passes is then made absolute against the current directory and normalised.
void check_path(const std::string &option, const std::string &path) {
  auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  if (path.empty()) usage_error(option + ": an empty path is not a directory");
  if (blank(static_cast<unsigned char>(path.front())) || blank(static_cast<unsigned char>(path.back())))
    usage_error(option + ": the path '" + path +
                "' begins or ends with a blank; remove it (blanks inside a path are fine)");
  if (std::any_of(path.begin(), path.end(),
                  [](char c) { return std::iscntrl(static_cast<unsigned char>(c)) != 0; }))
    usage_error(option + ": the path holds a control character (a tab or a line break?)");
  // "D:" and "C:\x" are caught, while "a:b" passes because no slash follows the colon.
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      (path.size() == 2 || path[2] == '\\' || path[2] == '/'))
    usage_error(option + ": '" + path +
                "' is a Windows path; give a directory of this machine, "
                "such as /data/plant1");
}

std::vector<char> path_buffer(const std::string &option, std::string path) {
  check_path(option, path);
  std::replace(path.begin(), path.end(), '\\', '/');
  const std::string absolute = std::filesystem::absolute(path).lexically_normal().string();
  // A 300-byte path gets 301 bytes; the zero fill supplies the ending NUL that memcpy leaves out.
  std::vector<char> buffer(std::max<std::size_t>(quill::records::kPathField, absolute.size() + 1), '\0');
  std::memcpy(buffer.data(), absolute.data(), absolute.size());
  return buffer;
}

}  // namespace quillctl
