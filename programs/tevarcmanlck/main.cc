// tevarcmanlck - the archive check of one file set.
//
//   tevarcmanlck -r<repository> -a<file set> [-o]
//
// Checks the data files arc.dat, arc.byte and arc.key in the file set's
// directory (its path in effect in the admin store) and records the
// results in the file set's entry, where tev_get_archive_ck_status reads
// them (check.h gives the codes; 1 means nothing was found):
//   check status 1 and its time: the structural check, every run;
//   check status 2 and its time: with -o only, the content check (every
//     batch against its checksum and time range); when the structural
//     check fails, the content is not read and status 2 takes its code.
// A time is the moment the check ended, in seconds since 1970 in the
// first 32-bit word of the time field.  Each finding is printed on
// standard output.
//
// Exit codes: 0 nothing found, 1 findings (recorded), 2 usage, 3 the file
// set cannot be found or its entry cannot be written (nothing recorded).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "check.h"
#include "ports/quillbase.h"
#include "ports/viravizodoze.h"
#include "ports/viravizodoze_status.h"

namespace {

using namespace quill::check;

constexpr int kExitPassed = 0;
constexpr int kExitFindings = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoFileset = 3;
constexpr int kWriteAttempts = 5;

constexpr const char *kUsage =
    "usage: tevarcmanlck -r<repository number> -a<file set number> [-o]\n"
    "Checks the file set's data files (arc.dat, arc.byte, arc.key) and records the result as\n"
    "check status 1; -o also checks every value against its batch's checksum (check status 2).\n"
    "Exit codes: 0 nothing found, 1 findings, 2 usage, 3 no such file set or store failure.\n";

struct Arguments {
  int16_t repository = 0, fileset = 0;
  bool have_repository = false, have_fileset = false, content = false;
};

// A signed 16-bit decimal number, the whole text.
bool parse_number(const char *text, int16_t *out) {
  char *end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < INT16_MIN || v > INT16_MAX) return false;
  *out = static_cast<int16_t>(v);
  return true;
}

bool parse(int argc, char **argv, Arguments *a) {
  for (int i = 1; i < argc; ++i) {
    const char *arg = argv[i];
    if (std::strcmp(arg, "-o") == 0) {
      a->content = true;
    } else if (std::strncmp(arg, "-r", 2) == 0 && !a->have_repository) {
      a->have_repository = parse_number(arg + 2, &a->repository);
      if (!a->have_repository) return false;
    } else if (std::strncmp(arg, "-a", 2) == 0 && !a->have_fileset) {
      a->have_fileset = parse_number(arg + 2, &a->fileset);
      if (!a->have_fileset) return false;
    } else {
      return false;
    }
  }
  return a->have_repository && a->have_fileset;
}

void set_time(uint8_t (&field)[8], int32_t seconds) {
  std::memset(field, 0, sizeof field);
  std::memcpy(field, &seconds, sizeof seconds);
}

int fail(const std::string &message, int32_t status) {
  std::fprintf(stderr, "tevarcmanlck: %s (%s)\n", message.c_str(),
               VIRAvizOdozeStatusName(status) != nullptr ? VIRAvizOdozeStatusName(status) : "status");
  return kExitNoFileset;
}

void print(const Findings &f) {
  for (const std::string &m : f.messages) std::printf("%s\n", m.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  Arguments a;
  if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
    std::fputs(kUsage, stdout);
    return kExitPassed;
  }
  if (!parse(argc, argv, &a)) {
    std::fputs(kUsage, stderr);
    return kExitUsage;
  }
  if (int32_t s = AttachToVIRAvizOdozeSharedMemory(); s != 0)
    return fail("the admin store cannot be attached", s);
  const uint16_t repository = static_cast<uint16_t>(a.repository);
  int16_t repository_index = 0, fileset_index = 0;
  if (int32_t s = SearchVIRAvizOdozeRepositoryByNumber(repository, &repository_index);
      s != 0 || repository_index <= 0)
    return fail("no repository " + std::to_string(a.repository), s);
  if (int32_t s = SearchVIRAvizOdozeFileSetByNumber(repository, a.fileset, &fileset_index);
      s != 0 || fileset_index <= 0)
    return fail("no file set " + std::to_string(a.fileset) + " in repository " + std::to_string(a.repository),
                s);
  FileSetEntry entry{};
  if (int32_t s = GetVIRAvizOdozeOneFileSet(fileset_index, &entry); s != 0)
    return fail("the file set cannot be read", s);

  char dir[sizeof entry.current_fs_path];
  std::memcpy(dir, entry.current_fs_path, sizeof dir);
  dir[sizeof dir - 1] = '\0';
  fixHistoryFilePath(dir, static_cast<int32_t>(std::strlen(dir)), 1);
  const Findings structure = check_structure(dir);
  print(structure);
  Findings content;
  if (a.content) {
    if (structure.status == kPassed)
      content = check_content(dir);
    else
      content.status = structure.status;
    print(content);
  }

  // The entry may change meanwhile (the archive reports its status): read
  // it again and put the results in until the store takes the write.
  const int32_t now = static_cast<int32_t>(std::time(nullptr));
  int32_t written = VIZ_E_STALE;
  for (int attempt = 0; attempt < kWriteAttempts && written == VIZ_E_STALE; ++attempt) {
    if (attempt > 0 && GetVIRAvizOdozeOneFileSet(fileset_index, &entry) != 0) break;
    entry.fs_archive_ck_status_1 = structure.status;
    set_time(entry.fs_archive_ck_time_1, now);
    if (a.content) {
      entry.fs_archive_ck_status_2 = content.status;
      set_time(entry.fs_archive_ck_time_2, now);
    }
    written = UpdateVIRAvizOdozeOneFileSet(0, repository_index, fileset_index, &entry);
  }
  if (written != 0) return fail("the results cannot be recorded", written);
  DetachFromVIRAvizOdozeSharedMemory();
  return structure.status == kPassed && (!a.content || content.status == kPassed) ? kExitPassed
                                                                                  : kExitFindings;
}
