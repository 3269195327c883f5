// Starting the archive process of a repository and the archive check
// program.  Both programs are run from an argument vector through
// quill_os_start_process: a repository name is always one argument, and
// nothing of the caller (descriptors, its environment beyond what is
// handed over, blocked signals) reaches them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api/archive_affinity.h"
#include "mirror/permission_gate.h"
#include "ports/os_process.h"
#include "ports/rul.h"
#include "quillapi/quillapi.h"
#include "records/limits.h"

extern char **environ;

namespace quill::api {
namespace {

constexpr const char *kDetachProgram = "$rul\\bin\\rul_detach";
constexpr const char *kArchiveProgram = "$tev/bin/tevarchive";
constexpr const char *kCheckProgram = "$tev\\bin\\tevarcmanlck";
// The longest check program path that is run; a longer one is refused
// rather than cut to a path that may name another program.
constexpr size_t kCheckPathMaxChars = 254;

// The processor and priority configured for archives, or the defaults
// when the settings give none.
void archive_settings(int32_t *processor, int32_t *priority) {
  *processor = kNoProcessor;
  *priority = kNormalPriority;
  if (GetTEVPrimeAffinityPriority(processor, priority) != 0) {
    *processor = kNoProcessor;
    *priority = kNormalPriority;
  }
}

// The caller's environment without any priority variable of its own, and
// the archive's priority as that variable.  Only the new process sees it.
std::vector<std::string> archive_environment(int32_t priority) {
  const std::string key = std::string(RUL_PRIORITY_VARIABLE) + "=";
  std::vector<std::string> env;
  for (char **e = environ; e != nullptr && *e != nullptr; ++e)
    if (std::strncmp(*e, key.c_str(), key.size()) != 0) env.emplace_back(*e);
  env.push_back(key + std::to_string(priority));
  return env;
}

// Pointers into `strings`, ending with a null pointer, as exec takes them.
std::vector<char *> pointers(std::vector<std::string> &strings) {
  std::vector<char *> p;
  p.reserve(strings.size() + 1);
  for (std::string &s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

int32_t run(const char *path, std::vector<std::string> &args, std::vector<std::string> *env,
            uint32_t affinity, int32_t mode) {
  std::vector<char *> argv = pointers(args);
  std::vector<char *> envp;
  if (env != nullptr) envp = pointers(*env);
  QuillProcessStart start{};
  start.path = path;
  start.argv = argv.data();
  start.envp = env != nullptr ? envp.data() : nullptr;
  start.affinity = affinity;
  start.mode = mode;
  return quill_os_start_process(&start, nullptr) == QUILL_OS_OK ? TEV_OK : TEV_E_ARCHIVE;
}

}  // namespace
}  // namespace quill::api

using namespace quill;
using namespace quill::api;

extern "C" {

int32_t tev_start(int32_t repository) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  const std::string detach = rul_get_logical(kDetachProgram);
  char name[records::kNameField + 1] = {};
  if (int32_t status = tev_get_name(repository, name); status != TEV_OK) return static_cast<int16_t>(status);
  int32_t processor = kNoProcessor, priority = kNormalPriority;
  archive_settings(&processor, &priority);
  std::vector<std::string> args{detach, kArchiveProgram, std::string("-r") + name};
  std::vector<std::string> env = archive_environment(priority);
  // The detach program ends once the archive runs; its failure to run the
  // archive is the caller's -70 too.
  return run(detach.c_str(), args, &env, archive_affinity_mask(processor), QUILL_OS_RUN_WAIT);
}

int32_t tev_check(int32_t repository, int32_t fileset, int32_t option) {
  if (int32_t status = mirror::check_configure_permission(); status != TEV_OK) return status;
  const std::string program = rul_get_logical(kCheckProgram);
  if (program.size() > kCheckPathMaxChars) return TEV_E_ARCHIVE;
  std::vector<std::string> args{program, "-r" + std::to_string(static_cast<int16_t>(repository)),
                                "-a" + std::to_string(static_cast<int16_t>(fileset))};
  if (option != 0) args.emplace_back("-o");
  return run(program.c_str(), args, nullptr, 0, QUILL_OS_RUN_DETACHED);
}

}  // extern "C"
