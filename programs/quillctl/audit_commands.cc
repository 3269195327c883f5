// audit_commands.cc - audit and audit verify: the audit trail of accepted
// changes, read through tev_audit_read and checked through
// tev_audit_verify.
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "library.h"
#include "quillapi/audit.h"
#include "repository.h"
#include "safe_output.h"
#include "table.h"
#include "time_text.h"

namespace quillctl {
namespace {

// Lists the audit trail or checks its hash chain. add_audit_commands() binds the options to one
// AuditArgs and stores the chosen action in g.action, which runs after the whole command line has
// parsed. For a listing, run_audit() opens the library for reading, query_of() turns the options
// into a query, read_all() collects the matching entries page by page, and they are printed as a
// table or as JSON. run_verify() leaves the check to the library and turns its two numbers into a
// sentence and an exit code.
struct AuditArgs {
  std::string since, until, repo, user;
  std::string action;  // "" or verify
};

// An option that was not given yields 0, the value the field already has in the zeroed query.
// usage_error() must not return, since the last line dereferences the parsed time.
int64_t time_option(const std::string &name, const std::string &value) {
  if (value.empty()) return 0;
  std::optional<int64_t> t = parse_time(value);
  if (!t) usage_error(name + " " + value + " is not a time: give RFC 3339 (2026-01-02T03:04:05Z) or seconds since 1970");
  return *t;
}

// The query starts zeroed and only the options given are filled in, so a filter left out stays 0
// or empty.
TevAuditQuery query_of(const AuditArgs &a) {
  TevAuditQuery q{};
  q.since_us = time_option("--since", a.since);
  q.until_us = time_option("--until", a.until);
  if (!a.repo.empty()) q.repository_number = resolve_repository(a.repo).number;
  if (!a.user.empty()) {
    // A value of digits only is taken as a uid, so "1000" filters by number and "anna" by name. A
    // user whose name consists of digits cannot be asked for by name.
    if (a.user.find_first_not_of("0123456789") == std::string::npos) {
      // The separate flag is needed because uid 0 is a real user, root, and could not be told from
      // "no uid given".
      q.uid_given = 1;
      q.uid = static_cast<int32_t>(std::stol(a.user));
    } else {
      // The test with >= keeps one byte free for the terminating zero. copy() writes no terminator
      // itself; the zero comes from the zeroed query.
      if (a.user.size() >= sizeof q.user) usage_error("--user " + a.user + " is longer than any user name");
      a.user.copy(q.user, sizeof q.user - 1);
    }
  }
  return q;
}

// Reads forward with the id of the last entry seen as the cursor. 600 matching entries take three
// calls, of 256, 256 and 88, and the short page ends the loop. With exactly 512 a third call
// returns none and ends it. The page buffer is reused, so its entries are copied out before the
// next call.
std::vector<TevAuditEntry> read_all(const TevAuditQuery &q) {
  std::vector<TevAuditEntry> all;
  constexpr int32_t kPage = 256;
  std::vector<TevAuditEntry> page(kPage);
  int64_t after = 0;
  for (;;) {
    int32_t count = 0;
    check(tev_audit_read(&q, after, kPage, page.data(), &count), "reading the audit trail");
    all.insert(all.end(), page.begin(), page.begin() + count);
    if (count < kPage) return all;
    // Reached only with a full page, so count - 1 is a valid index.
    after = page[static_cast<size_t>(count - 1)].id;
  }
}

// Repository number 0 marks an entry that belongs to no repository; it shows "tuning" when the
// export's name contains that word and nothing otherwise.
std::string where(const TevAuditEntry &e) {
  if (e.repository_number == 0) return std::string(e.export_name).find("tuning") != std::string::npos ? "tuning" : "";
  std::string s = e.repository_name;
  if (e.fileset_number != 0) s += " file set " + std::to_string(e.fileset_number);
  return s;
}

void run_audit(Globals &g, const AuditArgs &a) {
  require_stores(g.home);
  Library library(g.home, Access::kRead);
  // The entries are all in memory before the first output, so a read that fails halfway does not
  // leave half a table or half a JSON document behind.
  const std::vector<TevAuditEntry> entries = read_all(query_of(a));
  if (g.json) {
    Json list = Json::array();
    for (const TevAuditEntry &e : entries)
      list.push_back(Json{{"id", e.id},
                          {"time", time_text(e.time_us)},
                          {"time_us", e.time_us},
                          {"uid", e.uid},
                          {"user", e.user},
                          {"program", e.program},
                          {"pid", e.pid},
                          {"export", e.export_name},
                          {"repository", e.repository_number},
                          {"repository_name", e.repository_name},
                          {"fileset", e.fileset_number},
                          {"fileset_name", e.fileset_name},
                          {"field", e.field},
                          {"before", e.before},
                          {"after", e.after},
                          {"hash", e.hash}});
    print_json(Json{{"entries", list}});
    return;
  }
  if (entries.empty()) {
    std::cout << "The audit trail holds no such entry.\n";
    return;
  }
  Table table({"id", "time", "user", "program", "change", "of", "field", "before", "after"});
  for (const TevAuditEntry &e : entries)
    table.add({std::to_string(e.id), time_text(e.time_us), e.user,
               std::string(e.program) + "[" + std::to_string(e.pid) + "]", e.export_name, where(e), e.field,
               e.before, e.after});
  table.print(std::cout);
}

// first_bad carries the verdict: 0 is an intact trail, a number above `checked` means the trail
// ends too early, and any other number is an entry that does not fit. With 40 entries checked and
// first_bad 41, entry 41 is reported as missing.
void run_verify(Globals &g) {
  require_stores(g.home);
  Library library(g.home, Access::kRead);
  int64_t checked = 0, first_bad = 0;
  check(tev_audit_verify(&checked, &first_bad), "checking the audit trail");
  if (g.json) {
    print_json(Json{{"entries", checked}, {"intact", first_bad == 0}, {"first_bad", first_bad}});
  } else if (first_bad == 0) {
    std::cout << "The audit trail is intact: " << checked << " entries, each hash follows from the one before.\n";
  } else if (first_bad > checked) {
    std::cout << "The audit trail is broken at entry " << first_bad << ": it is missing. The trail ends at entry "
              << checked
              << ", before the newest entry the admin store anchors (entries removed outside the library).\n";
  } else {
    std::cout << "The audit trail is broken at entry " << first_bad
              << ": its number or hash does not follow from the entries before it, or is not the hash the admin "
                 "store anchors (changed, removed or inserted outside the library).\n";
  }
  // The exit code is set here instead of throwing, so the finding has been printed as text or JSON
  // first and both forms exit alike.
  if (first_bad != 0) g.exit_code = kExitRefused;
}

}  // namespace

void add_audit_commands(CLI::App &app, Globals &g) {
  // The options write into this object while the command line is parsed, and the action reads it
  // later still, after this function has returned. The lambdas therefore hold a copy of the shared
  // pointer.
  auto args = std::make_shared<AuditArgs>();
  CLI::App *audit = app.add_subcommand(
      "audit", "Show the audit trail: who changed which field of the configuration, when, from what to what.");
  audit->add_option("--since", args->since, "Entries at or after this time (RFC 3339 or seconds since 1970)");
  audit->add_option("--until", args->until, "Entries before this time");
  audit->add_option("--repo", args->repo, "Entries of this repository (number or name)");
  audit->add_option("--user", args->user, "Entries of this operating-system user (name or uid)");
  add_json_flag(audit, g);
  audit->footer(
      "Every accepted change appends one entry per changed field, in the same transaction as the change; "
      "refusals are in 'quillctl events' (event 17). Needs the read right.\n"
      "Examples: quillctl audit --repo plant1 --since 2027-01-01T00:00:00Z\n"
      "          quillctl audit verify");
  // "verify" is a word of the command, not a command of its own: plain
  // "quillctl audit" lists.
  audit->add_option("ACTION", args->action,
                    "verify: check the hash chain of the whole trail and its tail against the admin store's "
                    "anchor; exit 0 when intact, 1 naming the first entry that does not follow or is missing")
      ->check(CLI::IsMember({"verify"}));
  // Only the choice is made here. The filters are not passed to run_verify(), so "audit verify
  // --repo plant1" still checks the whole trail.
  audit->callback([&g, args] {
    g.action = [&g, args] {
      if (args->action == "verify")
        run_verify(g);
      else
        run_audit(g, *args);
    };
  });
}

}  // namespace quillctl
