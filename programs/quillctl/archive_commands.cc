// archive_commands.cc - archive status, run, feed, pause, resume, shift,
// stop, mount, dismount, backup, restore, summary, queue, backup-path,
// start: the archive process of a repository, steered and watched.
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>

#include "archive_process.h"
#include "archive_state.h"
#include "commands.h"
#include "failure.h"
#include "library.h"
#include "repository.h"
#include "safe_output.h"
#include "table.h"
#include "time_text.h"
#include "usage.h"
#include "ports/tevuser.h"

namespace quillctl {
namespace {

// Without a name each listed repository is asked, with one only that one. An archive that does not
// run is a row like the others and not an error: archive_state gives either the running details or
// an answer text, and both are printed. The library is opened with kRead here, as for summary and
// queue, while the commands that change something open it with kChange.
void run_status(Globals &g, const std::string &which) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  std::vector<RepositoryRef> repos;
  if (!which.empty()) {
    repos.push_back(resolve_repository(which));
  } else {
    for (const ListedRepository &r : list_repositories()) repos.push_back({r.number, r.name});
  }
  Json list = Json::array();
  Table table({"number", "name", "archive", "process", "file set", "queued"});
  for (const RepositoryRef &r : repos) {
    const ArchiveState a = archive_state(r.number);
    if (g.json) {
      Json entry{{"number", r.number}, {"name", r.name}, {"running", a.running}, {"answer", a.answer}};
      if (a.running) {
        entry["state"] = state_text(a.state);
        entry["pid"] = a.pid;
        entry["current_fileset"] = a.current_fileset;
        entry["queued"] = a.queued;
      }
      list.push_back(entry);
      continue;
    }
    // A stopped archive puts its answer text in the archive column and dashes after it. A running
    // one without a current file set, such as pid 412, current_fileset 0 and queued 7, shows 412,
    // a dash and 7.
    table.add({std::to_string(r.number), r.name, a.running ? state_text(a.state) : a.answer,
               a.running ? std::to_string(a.pid) : "-",
               a.running && a.current_fileset > 0 ? std::to_string(a.current_fileset) : "-",
               a.running ? std::to_string(a.queued) : "-"});
  }
  if (g.json) {
    // A named repository gave exactly one entry, so at(0) exists and is printed bare; the full
    // listing is wrapped in an object. With no repositories that object holds an empty array,
    // since this branch comes before the plain-text message for none.
    print_json(which.empty() ? Json{{"repositories", list}} : list.at(0));
    return;
  }
  if (repos.empty()) {
    std::cout << "No repositories.\n";
    return;
  }
  table.print(std::cout);
}

// One request without arguments of its own.
void run_simple(Globals &g, const std::string &which, int32_t (*request)(int32_t), const std::string &done,
                const std::string &refused) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  // request is tev_pause, tev_process or tev_shift, from the table in add_archive_commands; they
  // all take the repository number and answer TEV_OK or a failing status. The texts for success
  // and refusal come from the same table row, so this body need not know which request it sends.
  if (int32_t status = request(repo.number); status != TEV_OK) refuse_request(status, repo, refused);
  if (g.json) return print_archive_json(repo, false);
  std::cout << "Archive of repository " << repo.number << " " << escape_controls(repo.name) << ": " << done << ".\n";
}

// Serves both mount and dismount, which differ only in the call and the wording. flag changes its
// meaning with mounting: read-only when mounting, force when dismounting. The refusal quotes
// fileset as it was typed, while parse_fileset gives the number that is sent.
void run_mount(Globals &g, const std::string &which, const std::string &fileset, bool flag, bool mounting) {
  Library library(g.home, Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const int32_t f = parse_fileset(fileset);
  int32_t bits = 0;
  // Only tev_mount gets the address of bits, passed as an integer, for the state of the file set.
  // After a dismount bits is still 0, which is why a state is printed for a mount alone.
  const int32_t status =
      mounting ? tev_mount(repo.number, f, flag ? TEV_MOUNT_READ_ONLY : 0, reinterpret_cast<intptr_t>(&bits))
               : tev_dismount(repo.number, f, flag ? TEV_DISMOUNT_FORCE : 0);
  if (status != TEV_OK)
    refuse_request(status, repo,
                   mounting
                       ? "file set " + fileset + " could not be mounted: it is not an active file set of " +
                             repo.name + ", or its data files cannot be used (see the archive's log)"
                       : "file set " + fileset +
                             " could not be dismounted: it is not mounted, or it is "
                             "the current file set (give --force to move on first)");
  if (g.json) {
    Json doc{{"repository", repo.number}, {"number", f}, {mounting ? "mounted" : "dismounted", true}};
    if (mounting) doc["state"] = fs_state_text(bits);
    print_json(doc);
    return;
  }
  std::cout << "File set " << f << " of repository " << escape_controls(repo.name) << " "
            << (mounting ? "mounted (" + fs_state_text(bits) + ")" : std::string("dismounted")) << ".\n";
}

// Fetches one record, copies the newest values out of it, releases it and then prints. count has
// been held between 1 and TEV_SUMMARY_MAX_COUNT by the check on --count; a caller from elsewhere
// would have to keep that range itself.
void run_summary(Globals &g, const std::string &which, const std::string &fileset, int32_t count) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  const int32_t f = parse_fileset(fileset);
  TevSummaryRecord s{};
  if (int32_t status = tev_get_summary(repo.number, f, count, &s); status != TEV_OK)
    refuse_request(status, repo, "the archive knows no file set " + fileset);
  // The values come in two pieces: entry_count of them through entries, the rest, if there are
  // more, in a block behind more. They are joined in that order, so 100 and then 20 give 120
  // values. The copy must be made before tev_free_summary; from then on only the vector is used
  // for the values.
  std::vector<TevSummaryEntry> entries(s.entries, s.entries + s.entry_count);
  if (s.more != nullptr) entries.insert(entries.end(), s.more->entries, s.more->entries + s.more->count);
  tev_free_summary(reinterpret_cast<intptr_t>(&s));
  if (g.json) {
    Json values = Json::array();
    for (const TevSummaryEntry &e : entries)
      values.push_back(Json{{"point", e.point}, {"time_us", e.time_us}, {"value", e.value}});
    print_json(Json{{"repository", s.repository},
                    {"fileset", s.fileset},
                    {"state", fs_state_text(s.fs_state)},
                    {"values", s.value_count},
                    {"first_time_us", s.first_time_us},
                    {"last_time_us", s.last_time_us},
                    {"data_bytes", s.data_bytes},
                    {"newest", values}});
    return;
  }
  std::cout << "File set " << f << " of repository " << escape_controls(repo.name) << ": " << fs_state_text(s.fs_state) << "\n"
            << "  values " << s.value_count << ", " << s.data_bytes
            << " bytes in arc.dat, arc.byte and arc.key\n"
            << "  from " << time_text(s.first_time_us) << " to " << time_text(s.last_time_us) << "\n";
  if (entries.empty()) return;
  Table table({"point", "time", "value"});
  for (const TevSummaryEntry &e : entries) {
    // A default stream writes a floating value with up to six significant digits: 20.5 stays 20.5,
    // where std::to_string would give 20.500000, and 20.123456 shows as 20.1235. The JSON form
    // carries the value itself.
    std::ostringstream v;
    v << e.value;
    table.add({std::to_string(e.point), time_text(e.time_us), v.str()});
  }
  std::cout << "Newest values:\n";
  table.print(std::cout);
}

void run_queue(Globals &g, const std::string &which) {
  Library library(g.home, Access::kRead);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  TevQueueSummary q{};
  if (int32_t status = tev_get_queue_summary(repo.number, reinterpret_cast<intptr_t>(&q)); status != TEV_OK)
    refuse_request(status, repo, "the queue could not be read");
  if (g.json) {
    print_json(Json{{"size", q.size},
                    {"count", q.count},
                    {"high_water", q.high_water},
                    {"state", state_text(q.state)},
                    {"received", q.received},
                    {"written", q.written},
                    {"refused", q.refused},
                    {"cached", q.cached},
                    {"insert_size", q.insert_size}});
    return;
  }
  Table table;
  table.add({"state", state_text(q.state)});
  table.add({"waiting", std::to_string(q.count) + " of " + std::to_string(q.size)});
  table.add({"most waiting", std::to_string(q.high_water)});
  table.add({"received", std::to_string(q.received)});
  table.add({"written", std::to_string(q.written)});
  table.add({"not yet synced", std::to_string(q.cached)});
  table.add({"refused", std::to_string(q.refused)});
  table.add({"insert size", std::to_string(q.insert_size)});
  std::cout << "Queue of repository " << repo.number << " " << escape_controls(repo.name) << ":\n";
  table.print(std::cout);
}

// A null path means show, any other means set, and that also picks the access, as showing needs
// only kRead. Both end by reading the paths back, so after a set the output shows what the library
// now holds and not merely what was typed.
void run_backup_path(Globals &g, const std::string &which, const std::string *path) {
  Library library(g.home, path == nullptr ? Access::kRead : Access::kChange);
  require_initialised(g.home);
  const RepositoryRef repo = resolve_repository(which);
  if (path != nullptr) {
    std::error_code ec;
    // A relative path would hang on the directory quillctl was run in, but the path is stored for
    // later use. It is therefore joined to the current directory and tidied as text: ../bak given
    // in /srv/data becomes /srv/bak. Symbolic links are not followed.
    const std::string absolute = std::filesystem::absolute(*path, ec).lexically_normal().string();
    // The limit leaves room for the closing NUL: 255 characters fill buffer[0] to buffer[254] and
    // buffer[255] stays zero, while 256 would leave no place for it. The length is counted in
    // bytes, so a UTF-8 letter outside ASCII takes more than one.
    if (absolute.size() >= 256) refuse(TEV_E_ARGUMENT, "the backup path has 256 characters or more");
    std::vector<char> buffer(256, '\0');
    std::memcpy(buffer.data(), absolute.data(), absolute.size());
    check(tev_set_backup_path(repo.number, buffer.data()), "the backup path could not be stored");
  }
  char configured[256] = {}, current[256] = {};
  check(tev_get_backup_path(repo.number, configured, current), "the backup path could not be read");
  if (g.json) {
    print_json(Json{
        {"number", repo.number}, {"name", repo.name}, {"configured", configured}, {"in_effect", current}});
    return;
  }
  Table table({"backup path", "value"});
  table.add({"configured", configured});
  table.add({"in effect", current[0] != '\0' ? current : "-"});
  if (path != nullptr) std::cout << "The archive's next backup goes to " << configured << "\n";
  table.print(std::cout);
}

}  // namespace

// Declares the subcommands and does none of their work. Parsing runs the callback of the chosen
// subcommand, which only stores a closure in g.action; the work starts when that is called. g is
// captured by reference and must outlive both app and the stored action.
void add_archive_commands(CLI::App &app, Globals &g) {
  CLI::App *archive =
      app.add_subcommand("archive", "Start, steer and watch the archive process of a repository.");
  archive->require_subcommand(1);
  archive->footer(
      "A repository is named by its name or number; file sets by their number.\n"
      "Examples: quillctl archive start plant1\n"
      "          printf '1,now,20.5\\n2,now,3\\n' | quillctl archive feed plant1\n"
      "          quillctl archive summary plant1 1");
  // Held by shared_ptr because the options write into these after this function has returned; the
  // callbacks and actions copy the pointers they need, which keeps the values alive. Several
  // subcommands share them, which works because require_subcommand(1) lets only one be chosen per
  // run. The values are read when the action runs, not when its closure is made.
  auto name = std::make_shared<std::string>();
  auto second = std::make_shared<std::string>();
  auto flag = std::make_shared<bool>(false);
  auto count = std::make_shared<int32_t>(10);
  const char *kWhich = "NAME|NUMBER";
  const char *kWhichHelp = "The repository: its number, or its name";

  CLI::App *status = archive->add_subcommand("status", "Whether the archive of each repository runs.");
  status->add_option(kWhich, *name, "Only this repository");
  add_json_flag(status, g);
  status->callback([&g, name] { g.action = [&g, name] { run_status(g, *name); }; });

  auto foreground = std::make_shared<bool>(false);
  CLI::App *run = archive->add_subcommand(
      "run", "Run the repository's archive process (tevarchive) in the foreground, until it is stopped.");
  run->add_option(kWhich, *name, kWhichHelp)->required();
  run->add_flag("--foreground", *foreground,
                "In this process until it is stopped, as a service manager runs it (quill-archive@.service)");
  run->footer(
      "With --foreground quillctl becomes the archive: it ends when the archive is stopped ('quillctl archive\n"
      "stop', SIGTERM, Ctrl-C). Without it (the older spelling) the archive is started directly and runs on in\n"
      "the background after quillctl ends; 'quillctl archive start' starts it in the background as a host of\n"
      "the library does. The archive logs to <home>/log/archive-<number>.log.\n"
      "Example: quillctl archive run plant1 --foreground");
  add_json_result_flag(run, g);
  run->callback([&g, name, foreground] {
    g.action = [&g, name, foreground] { run_archive_run(g, *name, *foreground); };
  });

  add_archive_feed_commands(archive, g);

  // One row per command that needs a repository and nothing else. A further command of that kind
  // needs only a row here, as long as its request takes the repository number and returns a
  // status. resume and process differ in name and help alone, as both send tev_process.
  const struct {
    const char *command, *help, *done, *refused;
    int32_t (*request)(int32_t);
  } simple[] = {
      {"pause", "Stop writing; the queue goes on filling.", "paused", "the pause was refused", tev_pause},
      {"resume", "Resume writing after a pause.", "writing", "the archive could not resume", tev_process},
      {"process", "Resume writing after a pause (the older spelling of resume).", "writing",
       "the archive could not resume", tev_process},
      {"shift", "Move on to the next file set now.", "moved to the next file set",
       "there is no other mounted, writable file set to move to", tev_shift},
  };
  for (const auto &s : simple) {
    CLI::App *c = archive->add_subcommand(s.command, s.help);
    c->add_option(kWhich, *name, kWhichHelp)->required();
    add_json_result_flag(c, g);
    if (std::string(s.command) == "process") c->group("");  // hidden: kept for old scripts
    // The closures outlive the table and s, so they take the function pointer and copies of the
    // texts by value; a captured reference to s would dangle once this function returns.
    const auto request = s.request;
    const std::string done = s.done, refused = s.refused;
    c->callback([&g, name, request, done, refused] {
      g.action = [&g, name, request, done, refused] { run_simple(g, *name, request, done, refused); };
    });
  }

  CLI::App *stop = archive->add_subcommand("stop", "Stop the archive: it writes its queue and exits.");
  stop->add_option(kWhich, *name, kWhichHelp)->required();
  add_json_result_flag(stop, g);
  stop->callback([&g, name] { g.action = [&g, name] { run_archive_stop(g, *name); }; });

  // One pass for each direction; mounting is copied into the closures and later tells run_mount
  // which call to make. Both passes bind the shared flag, as --read-only in one and as --force in
  // the other.
  for (const bool mounting : {true, false}) {
    CLI::App *c = archive->add_subcommand(
        mounting ? "mount" : "dismount",
        mounting ? "Let the archive use a file set." : "Take a file set from the archive.");
    c->add_option(kWhich, *name, kWhichHelp)->required();
    c->add_option("FILESET", *second, "The file set number")->required();
    c->add_flag(mounting ? "--read-only" : "--force", *flag,
                mounting ? "Never write to it" : "Also the current file set: move on first");
    add_json_result_flag(c, g);
    c->callback([&g, name, second, flag, mounting] {
      g.action = [&g, name, second, flag, mounting] { run_mount(g, *name, *second, *flag, mounting); };
    });
  }

  add_archive_backup_commands(archive, g);

  CLI::App *summary = archive->add_subcommand("summary", "A file set's values as the archive holds them.");
  summary->add_option(kWhich, *name, kWhichHelp)->required();
  summary->add_option("FILESET", *second, "The file set number")->required();
  summary->add_option("--count", *count, "How many of the newest values to show (default 10)")
      ->check(whole_number(1, TEV_SUMMARY_MAX_COUNT));
  add_json_flag(summary, g);
  summary->callback([&g, name, second, count] {
    g.action = [&g, name, second, count] { run_summary(g, *name, *second, *count); };
  });

  CLI::App *queue =
      archive->add_subcommand("queue", "The archive's queue: waiting, written and refused values.");
  queue->add_option(kWhich, *name, kWhichHelp)->required();
  add_json_flag(queue, g);
  queue->callback([&g, name] { g.action = [&g, name] { run_queue(g, *name); }; });

  CLI::App *path = archive->add_subcommand("backup-path", "Show or set the repository's backup path.");
  path->require_subcommand(1);
  CLI::App *show = path->add_subcommand("show", "Show the configured backup path and the one in effect.");
  show->add_option(kWhich, *name, kWhichHelp)->required();
  add_json_flag(show, g);
  show->callback([&g, name] { g.action = [&g, name] { run_backup_path(g, *name, nullptr); }; });
  CLI::App *set = path->add_subcommand("set", "Set the backup path; the next backup uses it.");
  set->add_option(kWhich, *name, kWhichHelp)->required();
  set->add_option("PATH", *second, "The directory (made absolute)")->required();
  add_json_result_flag(set, g);
  // The raw pointer from second.get() stays good during the call, as the action holds its own
  // shared_ptr. Being non-null, it makes run_backup_path store the path, where show passes
  // nullptr.
  set->callback(
      [&g, name, second] { g.action = [&g, name, second] { run_backup_path(g, *name, second.get()); }; });

  // start and run without --foreground both leave an archive in the background: this one goes
  // through tev_start, while run forks and executes tevarchive itself.
  CLI::App *start = archive->add_subcommand(
      "start", "Start the repository's archive through the detach program, as a host of the library does.");
  auto which = std::make_shared<std::string>();
  start->add_option("NAME|NUMBER", *which, "The repository: its number, or its name")->required();
  start->footer(
      "The archive runs detached with the configured processor and priority (QUILL_ARCHIVE_PROCESSOR,\n"
      "QUILL_ARCHIVE_PRIORITY, else archive.processor and archive.priority in <home>/rul.conf).\n"
      "In production, systemd keeps it running instead: systemctl enable --now quill-archive@NAME.\n"
      "Example: quillctl archive start plant1");
  add_json_result_flag(start, g);
  start->callback([&g, which] { g.action = [&g, which] { run_archive_start(g, *which); }; });
}

}  // namespace quillctl
