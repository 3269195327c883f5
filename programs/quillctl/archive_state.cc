// archive_state.cc - what the archive of a repository says of itself.
#include "archive_state.h"

#include <sstream>

#include "commands.h"
#include "failure.h"
#include "library.h"
#include "usage.h"
#include "ports/tevuser.h"

namespace quillctl {

// Asks the archive user library how a repository's archive is doing and puts the result into
// quillctl's words. archive_state() is the one probe: describe_archive() and refuse_request() call
// it afresh, so what they say is true of that moment only. describe_archive() in turn fills the
// document that print_archive_json() prints. The answer strings are also keys: answer_detail() and
// refuse_request() compare them literally, so a new wording has to change in all of these places
// together.
ArchiveState archive_state(int32_t number) {
  ArchiveState a;
  // From the archive user library itself, which says why when there is no
  // answer: an archive that is there but does not answer (busy, stopped,
  // flooded) is not one that is gone, and a process of another user at its
  // socket is not believed.
  const int32_t status =
      tev_get_arc_running_status(number - 1, reinterpret_cast<intptr_t>(&a.state), reinterpret_cast<intptr_t>(&a.pid));
  a.running = status == TEVUSER_OK;
  if (a.running) {
    // The status of this second call is not looked at. current_fileset and queued start at 0, and
    // describe_archive() shows a current_fileset of 0 as "none".
    tev_get_rep_data(0, number - 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, &a.current_fileset, &a.queued, nullptr);
    return a;
  }
  switch (status) {
    case TEVUSER_E_TIMEOUT: a.answer = "not responding"; break;
    case TEVUSER_E_PEER: a.answer = "not trusted"; break;
    default: a.answer = "not running";
  }
  return a;
}

std::string answer_detail(const ArchiveState &a) {
  if (a.answer == "not responding")
    return "its socket takes connections but no answer came in time: the archive is busy or hangs";
  if (a.answer == "not trusted")
    return "the process at its socket is neither root, the home's owner nor a holder of the configuration "
           "rights: it is not the archive; remove run/archive-N.sock (as root or the home's owner) and start "
           "the archive again";
  return {};
}

std::string state_text(int32_t state) {
  switch (state) {
    case TEV_ARCHIVE_WRITING: return "writing";
    case TEV_ARCHIVE_PAUSED: return "paused";
    case TEV_ARCHIVE_STOPPING: return "stopping";
    default: return "state " + std::to_string(state);
  }
}

std::string backup_state_text(int32_t state) {
  switch (state) {
    case TEV_BACKUP_IDLE: return "none";
    case TEV_BACKUP_RUNNING: return "running";
    case TEV_BACKUP_DONE: return "done";
    case TEV_BACKUP_FAILED: return "failed";
    case TEV_BACKUP_STOPPED: return "stopped";
    default: return "state " + std::to_string(state);
  }
}

std::string fs_state_text(int32_t bits) {
  // Without the mounted bit the other bits are not looked at, so a set read-only or changed bit
  // does not show for a file set that is not mounted.
  if ((bits & TEV_FS_MOUNTED) == 0) return "not mounted";
  std::string s = "mounted";
  if (bits & TEV_FS_CURRENT) s += ", current";
  if (bits & TEV_FS_READ_ONLY) s += ", read-only";
  if (bits & TEV_FS_CHANGED) s += ", changed";
  return s;
}

void refuse_request(int32_t status, const RepositoryRef &repo, const std::string &refused) {
  if (status == TEV_E_PERMISSION) refuse(status, "user " + current_user() + " may not steer the archive");
  // The archive is probed only after the request has failed, to find the more useful reason. The
  // caller's own text in `refused` is used only when the archive proves to be running.
  if (const ArchiveState a = archive_state(repo.number); !a.running) {
    if (a.answer != "not running")
      refuse(status, "the archive of repository " + repo.name + " is " + a.answer + ": " + answer_detail(a));
    refuse(status, "the archive of repository " + repo.name +
                       " is not running (start it with 'quillctl "
                       "archive start " +
                       repo.name + "')");
  }
  refuse(status, refused);
}

int32_t parse_fileset(const std::string &text) {
  int32_t n = 0;
  std::istringstream in(text);
  // The eof() test refuses anything left after the number: "12x" and "12 " both fail, while blanks
  // in front are skipped by >>. A number too large for 32 bits fails in >> itself.
  if (!(in >> n) || !in.eof() || n < 1 || n > 32767)
    usage_error("file set number " + text + " is not 1 to 32767");
  return n;
}

void print_archive_json(const RepositoryRef &repo, bool started) {
  Json archive;
  describe_archive(repo.number, &archive);
  print_json(Json{{"repository", repo.number}, {"name", repo.name}, {"started", started}, {"archive", archive}});
}

std::string describe_archive(int32_t number, Json *json) {
  const ArchiveState a = archive_state(number);
  if (json != nullptr) {
    *json = Json{{"running", a.running}, {"answer", a.answer}};
    // "running" and "answer" are in the object in either case; the other keys exist only for a
    // running archive, so a reader of the JSON must test "running" first.
    if (a.running) {
      (*json)["state"] = state_text(a.state);
      (*json)["pid"] = a.pid;
      (*json)["current_fileset"] = a.current_fileset;
    }
  }
  if (!a.running) return a.answer;
  return "running (process " + std::to_string(a.pid) + ", " + state_text(a.state) + ", file set " +
         (a.current_fileset > 0 ? std::to_string(a.current_fileset) : "none") + ")";
}

}  // namespace quillctl
