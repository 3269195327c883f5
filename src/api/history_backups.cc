// The dated backup sets of a repository: listing them, and restoring one
// into the file sets' directories while no archive can run, each restored
// file set checked by the archive check program.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "api/fileset_lookup.h"
#include "api/history_files.h"
#include "api/repository_lookup.h"
#include "mirror/permission_gate.h"
#include "ports/os_process.h"
#include "ports/quillbase.h"
#include "ports/rul.h"
#include "ports/tevuser.h"
#include "quillapi/quillapi.h"
#include "ports/formats/data_files.h"
#include "records/units.h"

namespace quill::api {
namespace {

// Both exports start from the backup path in the repository's header and accept a set only when
// its name parses as a UTC time. The listing fills one entry per set directory, sorts them and
// copies out what the caller has room for. The restore makes its checks first, so a refusal there
// leaves the data files untouched; then it takes the archive lock and, for one file set after
// another, copies the three data files and runs the check program. That lock is held until the
// function returns.
static_assert(sizeof(TevBackupSet) == 56 && sizeof(TevRestoredFileset) == 8);

// Only the presence of this file in the set's directory counts; its content is not read. The
// listing reports it, the restore insists on it.
constexpr const char *kCompleteMarker = "complete";
constexpr const char *kCheckProgram = "$tev\\bin\\tevarcmanlck";
// arc.key stays last, as the restore copies in this order: open_fileset relies on the other two
// already holding whatever arc.key covers.
constexpr const char *kDataFiles[] = {"arc.dat", "arc.byte", "arc.key"};
constexpr size_t kCopyChunk = 1 << 20;

// Owns one descriptor and closes it at the end of the scope; a negative one means the open failed.
// Copying is barred because two owners would close the same number twice.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// Looks at positions from up to, not including, to. An empty range or one past the end is false,
// so a bare "-" suffix fails here.
bool all_digits(const std::string &s, size_t from, size_t to) {
  if (from >= to || to > s.size()) return false;
  return std::all_of(s.begin() + static_cast<std::ptrdiff_t>(from), s.begin() + static_cast<std::ptrdiff_t>(to),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// A set's name: "YYYYMMDDTHHMMSSZ", perhaps followed by "-N".  Gives its
// time and its number within the second (1 for none).
bool parse_set_name(const std::string &name, int64_t *time_us, int *within) {
  // The length is tested first so that positions 8 and 15 exist. In "20240131T235959Z" they hold
  // the 'T' and the 'Z'. The upper bound leaves room for the terminator in TevBackupSet::name.
  if (name.size() < 16 || name.size() >= sizeof(TevBackupSet::name) || !all_digits(name, 0, 8) ||
      name[8] != 'T' || !all_digits(name, 9, 15) || name[15] != 'Z')
    return false;
  *within = 1;
  // At most 20 characters means at most three digits after the '-', so stoi cannot overflow: "-12"
  // makes 18 characters and gives 12.
  if (name.size() > 16) {
    if (name[16] != '-' || !all_digits(name, 17, name.size()) || name.size() > 20) return false;
    *within = std::stoi(name.substr(17));
  }
  tm utc{};
  // tm counts years from 1900 and months from 0, so "202401" gives 124 and 0. timegm then reads
  // the fields as UTC, whatever the local time zone.
  utc.tm_year = std::stoi(name.substr(0, 4)) - 1900;
  utc.tm_mon = std::stoi(name.substr(4, 2)) - 1;
  utc.tm_mday = std::stoi(name.substr(6, 2));
  utc.tm_hour = std::stoi(name.substr(9, 2));
  utc.tm_min = std::stoi(name.substr(11, 2));
  utc.tm_sec = std::stoi(name.substr(13, 2));
  *time_us = static_cast<int64_t>(timegm(&utc)) * 1000000;
  return true;
}

bool is_dir(const std::string &path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A symbolic link is no regular file here, since lstat does not follow it. *size is set only on
// success, and may be null when just the presence matters.
bool is_file(const std::string &path, int64_t *size) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size != nullptr) *size = st.st_size;
  return true;
}

// The repository's configured backup path, ending in '/'.
int32_t backup_path(int32_t repository, std::string *path) {
  RepositoryHeader header{};
  if (int32_t s = find_repository(repository, nullptr, &header); s != TEV_OK) return s;
  char text[records::kPathField];
  // The last byte is forced to zero because a field filled to its end would have no terminator for
  // strlen to find.
  std::memcpy(text, header.backup_path, sizeof text);
  text[sizeof text - 1] = '\0';
  fixHistoryFilePath(text, static_cast<int32_t>(std::strlen(text)), 1);
  *path = text;
  // An empty path stays empty, which callers take as no backups; adding the slash would turn it
  // into the root directory.
  if (!path->empty() && path->back() != '/') *path += '/';
  return TEV_OK;
}

// The file set numbers (directories of digits) in a set, ascending.
std::vector<int32_t> set_filesets(const std::string &set) {
  std::vector<int32_t> numbers;
  DIR *d = opendir(set.c_str());
  if (d == nullptr) return numbers;
  while (const dirent *e = readdir(d)) {
    const std::string name = e->d_name;
    // Five digits at most keep stoi in range, and the digit test drops ".", ".." and the marker
    // file. `set` must end in '/' for the joined path to be right.
    if (name.size() <= 5 && all_digits(name, 0, name.size()) && is_dir(set + name))
      numbers.push_back(std::stoi(name));
  }
  closedir(d);
  // readdir gives no useful order; sorting the numbers puts 9 before 10, which names would not.
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// Copies `from` to `to` through "<to>.restore", synced, then renamed over
// `to`: the file is old or new, never mixed.
bool copy_over(const std::string &from, const std::string &to) {
  Fd in(open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  const std::string part = to + ".restore";
  Fd out(open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0660));
  // Both opens were tried, so the part file may exist although the source could not be opened; it
  // is removed then.
  if (in.fd < 0 || out.fd < 0) {
    if (out.fd >= 0) unlink(part.c_str());
    return false;
  }
  std::vector<char> buffer(kCopyChunk);
  for (;;) {
    const ssize_t got = read(in.fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      unlink(part.c_str());
      return false;
    }
    if (got == 0) break;
    // write may take less than asked: if 4096 of 1048576 bytes went out, the next round starts at
    // offset 4096 with 1044480 left.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out.fd, buffer.data() + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) {
        unlink(part.c_str());
        return false;
      }
      done += put;
    }
  }
  // The sync comes before the rename so that the final name never points at content still waiting
  // to reach the disk. The part file lies in the same directory, which lets rename replace the
  // target in one step; a reader that has the old file open keeps reading the old one.
  if (fsync(out.fd) != 0 || rename(part.c_str(), to.c_str()) != 0) {
    unlink(part.c_str());
    return false;
  }
  return true;
}

// Holds the archive's lock of the repository, so that no archive starts
// while the files are replaced.  False when an archive holds it.
class ArchiveLock {
 public:
  explicit ArchiveLock(int32_t repository) {
    char home[records::kPathField];
    if (quill_data_home(home, sizeof home) < 0) return;
    const std::string run = std::string(home) + "/run";
    if (!is_dir(run)) return;  // no archive ever ran here, and none runs
    const std::string path = run + "/archive-" + std::to_string(static_cast<uint16_t>(repository)) + ".lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
    // A lock file this user cannot open leaves the running status to tell.
    if (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0) free_ = false;
  }
  ~ArchiveLock() {
    // Closing the descriptor gives up the flock; the lock file itself stays.
    if (fd_ >= 0) close(fd_);
  }
  ArchiveLock(const ArchiveLock &) = delete;
  ArchiveLock &operator=(const ArchiveLock &) = delete;
  // Also true when the lock could not be tried at all, so the restore asks for the running status
  // as well.
  bool free() const { return free_; }

 private:
  int fd_ = -1;
  bool free_ = true;
};

// Runs the content check of one file set and waits for it; gives the
// status it recorded, or 0 when it could not run.
int32_t check_fileset(int32_t repository, int32_t fileset) {
  const std::string program = rul_get_logical(kCheckProgram);
  std::vector<std::string> args{program, "-r" + std::to_string(static_cast<uint16_t>(repository)),
                                "-a" + std::to_string(fileset), "-o"};
  std::vector<char *> argv;
  // These pointers lead into the strings of args, so args must stay unchanged until the process
  // call returns.
  for (std::string &a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  QuillProcessStart start{};
  start.path = program.c_str();
  start.argv = argv.data();
  start.mode = QUILL_OS_RUN_WAIT;
  int32_t exit_status = 0;
  const int32_t s = quill_os_start_process(&start, &exit_status);
  // An exit status of 1 still counts as a check that ran; the verdict is taken from the file set's
  // entry, looked up only after the program has ended.
  if (s != QUILL_OS_OK && !(s == QUILL_OS_E_EXIT && exit_status == 1)) return 0;
  FoundFileSet found;
  if (find_fileset(repository, static_cast<int16_t>(fileset), false, &found) != TEV_OK) return 0;
  return found.entry.fs_archive_ck_status_2;
}

}  // namespace
}  // namespace quill::api

using namespace quill;

// *count is the number of sets found, not the number copied: with 5 sets and a capacity of 3, the
// 3 oldest are filled in, *count is 5 and TEV_E_CAPACITY comes back. A capacity of 0 thus asks for
// the count alone.
extern "C" int32_t tev_history_list_backups(int32_t repository, TevBackupSet *sets, int32_t capacity,
                                            int32_t *count) {
  if (count != nullptr) *count = 0;
  if (int32_t s = mirror::check_read_permission(); s != TEV_OK) return s;
  if (count == nullptr || capacity < 0 || (sets == nullptr && capacity > 0)) return TEV_E_ARGUMENT;
  std::string path;
  if (int32_t s = api::backup_path(repository, &path); s != TEV_OK) return s;
  struct Found {
    TevBackupSet set;
    int within;
  };
  std::vector<Found> found;
  // A backup directory that does not exist is an empty list; any other failure to open it is a
  // read error.
  if (DIR *d = path.empty() ? nullptr : opendir(path.c_str()); d != nullptr) {
    while (const dirent *e = readdir(d)) {
      Found f{};
      const std::string name = e->d_name;
      if (!api::parse_set_name(name, &f.set.time_us, &f.within) || !api::is_dir(path + name)) continue;
      std::memcpy(f.set.name, name.c_str(), name.size() + 1);
      const std::string set = path + name + "/";
      for (int32_t number : api::set_filesets(set)) {
        ++f.set.filesets;
        for (const char *file : api::kDataFiles) {
          int64_t size = 0;
          if (api::is_file(set + std::to_string(number) + "/" + file, &size)) f.set.bytes += size;
        }
      }
      f.set.complete = api::is_file(set + api::kCompleteMarker, nullptr) ? 1 : 0;
      found.push_back(f);
    }
    closedir(d);
  } else if (!path.empty() && errno != ENOENT) {
    return TEV_E_HISTORY_READ;
  }
  // Sets of the same second go by their number, so "-2" comes before "-10".
  std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
    return a.set.time_us != b.set.time_us ? a.set.time_us < b.set.time_us : a.within < b.within;
  });
  *count = static_cast<int32_t>(found.size());
  const size_t n = std::min(found.size(), static_cast<size_t>(capacity));
  for (size_t k = 0; k < n; ++k) sets[k] = found[k].set;
  return found.size() > static_cast<size_t>(capacity) ? TEV_E_CAPACITY : TEV_OK;
}

// A failed copy ends the restore at once, with the file sets before it already replaced; a failed
// check is remembered in the status and the rest are still restored.
extern "C" int32_t tev_history_restore(int32_t repository, const char *name, TevRestoredFileset *results,
                                       int32_t capacity, int32_t *count) {
  if (count != nullptr) *count = 0;
  if (int32_t s = mirror::check_configure_permission(); s != TEV_OK) return s;
  if (name == nullptr || capacity < 0 || (results == nullptr && capacity > 0)) return TEV_E_ARGUMENT;
  // The search for the terminator stops at the field's size, and a name without one by then is
  // refused.
  const size_t length = strnlen(name, sizeof(TevBackupSet::name));
  int64_t time_us = 0;
  int within = 0;
  if (length == sizeof(TevBackupSet::name) || !api::parse_set_name(std::string(name, length), &time_us, &within))
    return TEV_E_ARGUMENT;
  std::string path;
  if (int32_t s = api::backup_path(repository, &path); s != TEV_OK) return s;
  const std::string set = path + name + "/";
  if (path.empty() || !api::is_dir(set)) return TEV_E_NOT_FOUND;
  if (!api::is_file(set + api::kCompleteMarker, nullptr)) return TEV_E_HISTORY_INCOMPLETE;

  std::vector<std::string> dirs;
  std::vector<int16_t> numbers;
  if (int32_t s = api::fileset_directories(repository, &dirs, &numbers); s != TEV_OK) return s;
  const std::vector<int32_t> wanted = api::set_filesets(set);
  std::vector<std::string> targets;
  for (int32_t number : wanted) {
    const auto at = std::find(numbers.begin(), numbers.end(), number);
    // One file set of the set that is not among the active ones refuses the whole restore. dirs
    // and numbers run in parallel, so the position found in one serves the other.
    if (at == numbers.end()) return TEV_E_NOT_FOUND;
    targets.push_back(dirs[static_cast<size_t>(at - numbers.begin())]);
    // Every file of the set is there before any is copied.
    for (const char *file : api::kDataFiles)
      if (!api::is_file(set + std::to_string(number) + "/" + file, nullptr)) return TEV_E_HISTORY_READ;
  }

  const api::ArchiveLock lock(repository);
  int32_t state = 0;
  // TEVUSER_OK alone is taken as a running archive; the value put in state is not looked at.
  if (!lock.free() || tev_get_arc_running_status(units::archive_repository(repository),
                                                 reinterpret_cast<intptr_t>(&state), 0) == TEVUSER_OK)
    return TEV_E_HISTORY_RUNNING;

  int32_t status = TEV_OK;
  for (size_t k = 0; k < wanted.size(); ++k) {
    const std::string from = set + std::to_string(wanted[k]) + "/";
    for (const char *file : api::kDataFiles)
      if (!api::copy_over(from + file, targets[k] + file)) return TEV_E_HISTORY_READ;
    const int32_t checked = api::check_fileset(repository, wanted[k]);
    if (checked != 1) status = TEV_E_HISTORY_CHECK;
    if (static_cast<int32_t>(k) < capacity) results[k] = TevRestoredFileset{wanted[k], checked};
    // Counts finished file sets even beyond capacity, so after a failed copy it tells how many
    // were restored and checked: if the third fails, it stays at 2.
    if (count != nullptr) *count = static_cast<int32_t>(k + 1);
  }
  return status;
}
