// perms_commands.cc - perms list|grant|revoke: the record database's
// permission table.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>

#include "commands.h"
#include "db_admin.h"
#include "failure.h"
#include "library.h"
#include "mirtal_admin.h"
#include "table.h"
#include "usage.h"

namespace quillctl {
namespace {

// Lists, grants and revokes rights in the record database's permission table, held as a 32-bit
// mask for a user. add_perms_commands registers the subcommands; their callbacks store a closure
// in g.action, and the work is done when that closure runs. A change turns the rights text into
// bits and reads the user's mask before and after the call. It reports from those two readings, so
// the answer shows what the table holds rather than what was asked for.
constexpr uint32_t kConfigureBits = MIRTAL_PERM_CONFIGURE;  // both bits: change the configuration
constexpr uint32_t kReadBits = MIRTAL_PERM_READ;            // guarded reads
constexpr uint32_t kAdminBits = MIRTAL_PERM_ADMIN;          // grant and revoke
// Covers the bits that have no name here too, so the default revoke asks for more than the three
// named rights.
constexpr uint32_t kAllBits = 0xFFFFFFFFu;

constexpr const char *kRightsHelp =
    "configure (0x10080: change the configuration), read (0x1), admin (0x40000000: grant and "
    "revoke), all (every bit), or a number such as 0x10081; join several with commas";

// Parses "configure,read" or "0x10081".  Stops with exit code 2 on anything else.
uint32_t parse_rights(const std::string &text) {
  uint32_t bits = 0;
  std::size_t start = 0;
  // The "<=" lets an empty word after the last comma be seen: "read," has size 5, the second round
  // starts at 5, finds "" and refuses it. An empty text is refused the same way.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (word == "configure") {
      bits |= kConfigureBits;
    } else if (word == "read") {
      bits |= kReadBits;
    } else if (word == "admin") {
      bits |= kAdminBits;
    } else if (word == "all") {
      bits |= kAllBits;
    } else {
      // from_chars takes no "0x" prefix, even in base 16, so it is stepped over here.
      const bool hex = word.starts_with("0x") || word.starts_with("0X");
      const char *first = word.data() + (hex ? 2 : 0);
      uint32_t v = 0;
      auto [p, ec] = std::from_chars(first, word.data() + word.size(), v, hex ? 16 : 10);
      // Refuses a word without digits ("0x"), a number over 32 bits and trailing text ("12ab").
      // Blanks are not skipped, so "configure, read" fails on " read".
      if (word.empty() || ec != std::errc() || p != word.data() + word.size())
        usage_error("'" + word + "' is not a right; use " + kRightsHelp);
      bits |= v;
    }
    start = end + 1;
  }
  return bits;
}

std::string hex(uint32_t bits) {
  // The longest text, "0xFFFFFFFF", needs 11 bytes with its NUL.
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", bits);
  return text;
}

// Configure counts only when both its bits are set, so 0x10081 gives "configure, read" but 0x80
// alone gives "no rights". Callers print the hex mask beside this text, which shows such leftover
// bits.
std::string meaning(uint32_t bits) {
  std::string m;
  if ((bits & kConfigureBits) == kConfigureBits) m = "configure";
  if ((bits & kReadBits) != 0) m += m.empty() ? "read" : ", read";
  if ((bits & kAdminBits) != 0) m += m.empty() ? "admin" : ", admin";
  return m.empty() ? "no rights" : m;
}

void run_list(Globals &g) {
  require_stores(g.home);
  const std::vector<PermissionEntry> entries = list_permissions();
  if (g.json) {
    Json list = Json::array();
    for (const PermissionEntry &e : entries)
      list.push_back(Json{{"uid", e.uid},
                          {"user", e.user},
                          {"bits", e.bits},
                          {"may_configure", (e.bits & kConfigureBits) == kConfigureBits},
                          {"may_read", (e.bits & kReadBits) != 0}});
    print_json(Json{{"permissions", list}});
    return;
  }
  if (entries.empty()) {
    std::cout << "No user holds permissions.\n";
    return;
  }
  Table table({"uid", "user", "bits", "rights"});
  for (const PermissionEntry &e : entries)
    table.add({std::to_string(e.uid), e.user, hex(e.bits), meaning(e.bits)});
  table.print(std::cout);
}

void run_change(Globals &g, bool grant, const std::string &user_arg, const std::string &rights) {
  require_stores(g.home);
  // Without USER the real uid of the process is meant, which under sudo is root and not the person
  // who typed the command.
  const uint32_t uid = user_arg.empty() ? getuid() : user_id(user_arg);
  const std::string user = user_name(uid);
  // Parsed before the table is touched, so a misspelt right stops the command with nothing
  // changed.
  const uint32_t bits = parse_rights(rights);
  const uint32_t before = permissions_of(uid);
  if (grant)
    grant_permissions(uid, bits);
  else
    revoke_permissions(uid, bits);
  // Read again rather than worked out from bits: granting a right already held gives the same
  // mask, and "changed" is then false.
  const uint32_t now = permissions_of(uid);
  if (g.json) {
    print_json(Json{{"changed", now != before},
                    {"uid", uid},
                    {"user", user},
                    {"bits_before", before},
                    {"bits", now},
                    {"may_configure", (now & kConfigureBits) == kConfigureBits},
                    {"may_read", (now & kReadBits) != 0}});
    return;
  }
  std::cout << (grant ? "Granted " : "Revoked ") << hex(bits) << (grant ? " to " : " from ") << user << "; "
            << user << " now holds " << hex(now) << " (" << meaning(now) << ").\n";
  const bool could = (before & kConfigureBits) == kConfigureBits;
  const bool can = (now & kConfigureBits) == kConfigureBits;
  // Warns only when this call took the right away. Losing one of the two bits is enough; a user
  // who lacked the right before gets no warning.
  if (could && !can)
    std::cout << user
              << " can no longer change the configuration: each change is refused with "
                 "-81 and logged as event 17. 'quillctl perms grant "
              << user
              << "' gives the rights back (root, the owner of the database file or a holder of "
                 "the admin right may grant).\n";
}

}  // namespace

void add_perms_commands(CLI::App &app, Globals &g) {
  CLI::App *perms =
      app.add_subcommand("perms",
                         "Show and change who may change the configuration (the record database's "
                         "permission table).");
  perms->require_subcommand(1);
  perms->footer(
      "Root, the owner of the database file and holders of the admin right may grant "
      "and revoke.\n"
      "Examples: quillctl perms grant operator\n"
      "          quillctl perms list");

  CLI::App *list = perms->add_subcommand("list", "List every user with permission bits.");
  add_json_flag(list, g);
  list->footer("Example: quillctl perms list --json");
  list->callback([&g] { g.action = [&g] { run_list(g); }; });

  struct ChangeArgs {
    std::string user;
    std::string rights;
  };
  // Shared ownership keeps the strings alive after this function returns: the parser writes into
  // them later, and the callback's copy of the pointer holds them until the action has run.
  auto grant_args = std::make_shared<ChangeArgs>(ChangeArgs{"", "configure,read"});
  CLI::App *grant = perms->add_subcommand("grant", "Give a user rights.");
  grant->add_option("USER", grant_args->user, "Operating-system user, by name or uid (default: you)");
  grant->add_option("--rights", grant_args->rights, std::string(kRightsHelp) + " (default: configure,read)");
  grant->footer("Example: quillctl perms grant operator --rights configure,read");
  add_json_result_flag(grant, g);
  grant->callback([&g, grant_args] {
    g.action = [&g, grant_args] { run_change(g, true, grant_args->user, grant_args->rights); };
  });

  // Separate from the grant arguments because the default differs: revoke without --rights takes
  // everything, grant gives configure and read.
  auto revoke_args = std::make_shared<ChangeArgs>(ChangeArgs{"", "all"});
  CLI::App *revoke =
      perms->add_subcommand("revoke",
                            "Take rights from a user. Without configure rights every change is refused "
                            "with -81 and logged as event 17.");
  revoke->add_option("USER", revoke_args->user, "Operating-system user, by name or uid (default: you)");
  revoke->add_option("--rights", revoke_args->rights, std::string(kRightsHelp) + " (default: all)");
  revoke->footer("Example: quillctl perms revoke operator --rights configure");
  add_json_result_flag(revoke, g);
  revoke->callback([&g, revoke_args] {
    g.action = [&g, revoke_args] { run_change(g, false, revoke_args->user, revoke_args->rights); };
  });
}

}  // namespace quillctl
