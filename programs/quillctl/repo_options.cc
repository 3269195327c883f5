// repo_options.cc - the parameter options of repo add and repo set.
#include "repo_options.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "failure.h"
#include "library.h"
#include "ports/formats/limits.h"
#include "repository.h"
#include "usage.h"

namespace quillctl {

using quill::records::kPathMaxChars;
using quill::records::kRecordNameWidth;

// CLI11 keeps references to o.path, o.ints[k] and the rest and writes to them while parsing, so
// `o` must outlive the parse and its vectors must not be resized after this call.
void add_repo_options(CLI::App *command, RepoOptions &o, bool creating) {
  const std::string when_absent = creating ? " (default: the tuning default)" : "";
  o.path_option =
      command->add_option("--path", o.path,
                          "Directory of the repository (made absolute)" +
                              std::string(creating ? "; default: none" : "; the backup path stays as it is"));
  o.backup_option =
      command->add_option("--backup-path", o.backup_path,
                          "Backup directory of the repository (made absolute)" +
                              std::string(creating ? "; default: PATH/backup when --path is given" : ""));
  const auto params = parameters();
  for (std::size_t k = 0; k < params.size(); ++k) {
    const Parameter &p = params[k];
    std::string help(p.label);
    help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
    if (p.real)
      help += " (a real)";
    else if (!p.label.ends_with(p.unit))  // not "Number of points (points)"
      help += " (" + std::string(p.unit) + ")";
    help += when_absent;
    // Only the array that matches p.real gets an option for slot k; the same slot of the other
    // array stays 0.
    o.options[k] = p.real ? command->add_option(std::string(p.option), o.reals[k], help)->check(real_number())
                          : command->add_option(std::string(p.option), o.ints[k], help)
                                ->transform(whole_number(INT32_MIN, INT32_MAX));
  }
}

std::string explain_repo_refusal(int32_t status, const std::string &name, const RepoOptions &o,
                                 const std::vector<char> &path, const std::vector<char> &backup) {
  if (const Parameter *p = parameter_for_status(status)) {
    // The library stops at the first value out of range; the others given
    // are named too, so that one correction is enough.
    const auto params = parameters();
    // `p` points into the array that parameters() views, so the distance from its start is the
    // index.
    const std::size_t first = static_cast<std::size_t>(p - params.data());
    const TuningParameters t = read_tuning();
    std::string text = range_sentence(*p, o.value(first), t);
    // Starting after `first` relies on the library testing in parameters() order: what lies before
    // the reported one has already passed.
    for (std::size_t k = first + 1; k < params.size(); ++k) {
      const Value v = o.value(k);
      // NaN needs its own test, as an ordinary comparison with it is false on both sides of the
      // range.
      const bool nan = v.real && std::isnan(v.f);
      // An option that was not given still holds 0, which may lie outside its range, so only given
      // ones are named.
      if (o.given(k) &&
          (nan || value_less(v, tuning_min(t, params[k])) || value_less(tuning_max(t, params[k]), v)))
        text += "\n  and " + range_sentence(params[k], v, t);
    }
    return text;
  }
  // This status does not say which argument was refused, so the lengths are measured again in
  // turn. strlen needs `path` and `backup` to be terminated.
  if (status == TEV_E_ARGUMENT) {
    if (name.size() > kRecordNameWidth)
      return "the name '" + name + "' is " + std::to_string(name.size()) +
             " bytes long; the record database takes at most " + std::to_string(kRecordNameWidth);
    if (std::strlen(path.data()) > kPathMaxChars)
      return "the path is " + std::to_string(std::strlen(path.data())) + " bytes long; at most 255 fit";
    // Must come before the general backup test, which would also match. A --path of 250 bytes
    // gives 250 + 7 = 257 with "/backup", though the user typed no backup path.
    if (std::strlen(backup.data()) > kPathMaxChars && o.backup_option->count() == 0)
      return "the backup path PATH/backup made from --path is " + std::to_string(std::strlen(backup.data())) +
             " bytes long; at most 255 fit: give a shorter --backup-path";
    if (std::strlen(backup.data()) > kPathMaxChars)
      return "the backup path is " + std::to_string(std::strlen(backup.data())) +
             " bytes long; at most 255 fit";
    // Reached when the name, the path and the backup path each fit by themselves.
    return "the path with its backup folder appended is longer than 255 bytes";
  }
  if (status == TEV_E_SIZE_ENCODING)
    return "file size " + format_value(o.value(parameter_index("filesize"))) + " MiB cannot be stored";
  if (status == TEV_E_EXISTS) return taken_name_sentence(name);
  return {};
}

}  // namespace quillctl
