// Every export that changes something, called by a user without the
// configuration rights: it is refused (-81), event 17 is logged once for
// the call, and both stores are left byte for byte as they were.
//
// kModifiers is the one list of modifying exports: an export family that
// adds some adds its rows here.  The headers are read to make sure of it:
// every declared export is either in kModifiers or a read (kReads).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "mirtal_admin.h"
#include "ports/mirtal.h"
#include "quillapi/quillapi.h"
#include "support/store_snapshot.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

using quill::testing::snapshot_stores;
using quill::testing::StoresSnapshot;

// SetUp asserts that the stores really handed out this number and the next, so the sweep's calls
// name a repository and a file set that exist.
constexpr int32_t kRepository = 1;  // "alpha", made by the fixture
constexpr int16_t kFileSet = 1;     // its file set, made by the fixture
// Not a constant, because the number is known once SetUp has looked it up. The table below is
// built while this is still 0, but its row for writeOneReposCurrent reads the variable when it is
// called, so it gets the value SetUp stored.
int32_t alpha_record = 0;           // its record in the record database

// One row of the sweep. The name has to be spelled exactly as in the headers, since the second
// test compares it with the declared names; the first test prints it when a check fails.
struct Modifier {
  const char *name;
  std::function<int32_t()> call;
  // A row that gives no third value expects the refusal. The tev_set_name row gives TEV_OK
  // instead, so there the event count and the two snapshots are what prove that the call was
  // refused.
  int32_t refused = TEV_E_PERMISSION;  // the status of a refused call
};

// Writable argument buffers, fresh for every call.
struct Texts {
  // Arrays rather than literals, because these exports take a plain char pointer and a path setter
  // may rewrite its argument in place, for instance by adding a closing slash. The 256 bytes leave
  // room for that.
  char path[256] = "/data/sweep";
  char backup[256] = "/data/sweep/backup";
};

// One value for every integer argument, whatever the argument means. It sits at namespace scope,
// as does kReal, so the lambdas in the table can pass its address without capturing anything.
const int32_t kInt = 500;
const float kReal = 2.0f;

// Calls one version of the repository addition. Versions 1 and 2 take the same arguments, 3 adds
// the backup path after the path, and 4 adds one more integer at the end. The name "beta" is not
// in use, so a duplicate name cannot be what stops the call, and the number handed back is dropped
// because the sweep looks at the status alone.
int32_t add(int version) {
  Texts t;
  int32_t number = 0;
  const int32_t *i = &kInt;
  switch (version) {
    case 1: return tev_add_repository(&number, "beta", t.path, i, i, i, i, i, &kReal, i, i, i);
    case 2: return tev_add_repository_V2(&number, "beta", t.path, i, i, i, i, i, &kReal, i, i, i);
    case 3: return tev_add_repository_V3(&number, "beta", t.path, t.backup, i, i, i, i, i, &kReal, i, i, i);
    // The table passes 1 to 4, so this branch is version 4. Being the default, it also gives every
    // path through the function a return value.
    default:
      return tev_add_repository_V4(&number, "beta", t.path, t.backup, i, i, i, i, i, &kReal, i, i, i, i);
  }
}

// Follows the same version pattern as add(), but aims at the existing repository. Every argument
// is given and none is null, so a call that got through would ask for a new name, new paths and
// new values at once and show up in the snapshot.
int32_t set_parameters(int version) {
  Texts t;
  const int32_t *i = &kInt;
  switch (version) {
    case 1: return tev_set_parameters(kRepository, "gamma", t.path, i, i, i, i, i, &kReal, i, i, i);
    case 2: return tev_set_parameters_V2(kRepository, "gamma", t.path, i, i, i, i, i, &kReal, i, i, i);
    case 3:
      return tev_set_parameters_V3(kRepository, "gamma", t.path, t.backup, i, i, i, i, i, &kReal, i, i, i);
    default:
      return tev_set_parameters_V4(kRepository, "gamma", t.path, t.backup, i, i, i, i, i, &kReal, i, i, i, i);
  }
}

// The file-set additions, each with the output it requires; a directory
// one of them made by mistake would be inside the home.
void home_path(char (&path)[256], const char *name) {
  // The parameter is a reference to the array, so sizeof gives 256 and not the size of a pointer;
  // snprintf cuts a longer path and still ends it with a null. QUILL_HOME has to be set when this
  // runs, since the result of getenv goes straight into the format.
  std::snprintf(path, sizeof path, "%s/%s", std::getenv("QUILL_HOME"), name);
}

// The six single additions share one signature, so the export itself is the argument and the rows
// differ in nothing else. kRepository is narrowed to 16 bits here, which is harmless for the value
// 1.
int32_t add_fileset(int32_t (*add)(int16_t, int16_t *, char *, int16_t, int32_t, float, int32_t)) {
  char path[256];
  home_path(path, "sweep");
  int16_t number = 0;
  return add(kRepository, &number, path, 0, kInt, kReal, kInt);
}

// Does the same for the three exports that add several file sets in one call. They return no file
// set number, so there is no output argument.
int32_t add_run(int32_t (*add)(int16_t, char *, int16_t, int16_t, int16_t, int32_t, float, int32_t)) {
  char path[256];
  home_path(path, "fs1");
  return add(kRepository, path, 2, 1, 0, kInt, kReal, kInt);
}

// Hands over a value for each optional argument. A null pointer would ask for no change of that
// value, and a call that got through could then go unnoticed in the snapshot.
int32_t set_fileset(int32_t (*set)(int16_t, int16_t, const int16_t *, char *, const int16_t *,
                                   const int32_t *, const float *, const int32_t *)) {
  Texts t;
  const int16_t zero = 0;
  return set(kRepository, kFileSet, &zero, t.path, &zero, &kInt, &kReal, &kInt);
}

const int16_t kShort = 0;

// Starts from the tuning SetUp has stored and alters a single field. The rest of the block stays
// acceptable, while 7777 has to differ from the stored max_numpts for a set that got through to be
// visible as a changed store.
TuningParameters other_tuning() {
  TuningParameters t = quill::testing::wide_tuning();
  t.max_numpts = 7777;
  return t;
}

// The rows run from top to bottom in one fixture, with no reset in between. That works because
// each refused call leaves everything as it was; once a row gets through, later rows may fail as a
// consequence, so look at the first failure first. Both tests read this table, and a name may
// appear in it once.
const Modifier kModifiers[] = {
    {"tev_initialize", [] { return tev_initialize(); }},
    {"tev_save_configuration", [] { return tev_save_configuration(); }},
    {"tev_reload_configuration", [] { return tev_reload_configuration(); }},
    {"tev_add_repository", [] { return add(1); }},
    {"tev_add_repository_V2", [] { return add(2); }},
    {"tev_add_repository_V3", [] { return add(3); }},
    {"tev_add_repository_V4", [] { return add(4); }},
    // Its contract: always 0; a refused caller changes nothing.
    {"tev_set_name", [] { return tev_set_name(kRepository, "renamed"); }, TEV_OK},
    {"tev_delrep", [] { return tev_delrep(kRepository); }},
    {"tev_undelrep", [] { return tev_undelrep(kRepository); }},
    {"tev_set_parameters", [] { return set_parameters(1); }},
    {"tev_set_parameters_V2", [] { return set_parameters(2); }},
    {"tev_set_parameters_V3", [] { return set_parameters(3); }},
    {"tev_set_parameters_V4", [] { return set_parameters(4); }},
    {"tev_set_path",
     [] {
       Texts t;
       return tev_set_path(kRepository, t.path);
     }},
    {"tev_set_numpts", [] { return tev_set_numpts(kRepository, &kInt); }},
    {"tev_set_queue_size", [] { return tev_set_queue_size(kRepository, &kInt); }},
    {"tev_set_future", [] { return tev_set_future(kRepository, &kInt); }},
    {"tev_set_future_V2", [] { return tev_set_future_V2(kRepository, &kInt); }},
    {"tev_set_past", [] { return tev_set_past(kRepository, &kInt); }},
    {"tev_set_past_V2", [] { return tev_set_past_V2(kRepository, &kInt); }},
    {"tev_set_filesize", [] { return tev_set_filesize(kRepository, &kInt); }},
    {"tev_set_filesize_V3", [] { return tev_set_filesize_V3(kRepository, &kInt); }},
    {"tev_set_threshold", [] { return tev_set_threshold(kRepository, &kReal); }},
    {"tev_set_timespan", [] { return tev_set_timespan(kRepository, &kInt); }},
    {"tev_set_timespan_V2", [] { return tev_set_timespan_V2(kRepository, &kInt); }},
    {"tev_set_cache", [] { return tev_set_cache(kRepository, &kInt); }},
    {"tev_set_insert_size", [] { return tev_set_insert_size(kRepository, &kInt); }},
    {"tev_set_empty_filesets", [] { return tev_set_empty_filesets(kRepository, &kInt); }},
    {"tev_set_tuning_param",
     [] {
       const TuningParameters t = other_tuning();
       return tev_set_tuning_param(&t);
     }},
    {"tev_set_tuning_param_V2",
     [] {
       const TuningParameters t = other_tuning();
       return tev_set_tuning_param_V2(&t);
     }},
    {"tev_set_tuning_param_V3",
     [] {
       const TuningParameters t = other_tuning();
       return tev_set_tuning_param_V3(&t);
     }},
    {"tev_set_tuning_param_V4",
     [] {
       const TuningParameters t = other_tuning();
       return tev_set_tuning_param_V4(&t);
     }},
    {"tev_set_tuning_param_counted",
     [] {
       const TuningParameters t = other_tuning();
       return tev_set_tuning_param_counted(&t, 0);
     }},
    {"tev_compare_stores",
     [] {
       int32_t count = 0;
       // No result array is passed and its length is 0; the count still needs a place to be
       // written.
       return tev_compare_stores(1, nullptr, 0, &count);
     }},
    {"tev_addfs", [] { return add_fileset(tev_addfs); }},
    {"tev_addfs_V2", [] { return add_fileset(tev_addfs_V2); }},
    {"tev_addfs_V3", [] { return add_fileset(tev_addfs_V3); }},
    {"tev_addfs_with_auto_create_dir", [] { return add_fileset(tev_addfs_with_auto_create_dir); }},
    {"tev_addfs_with_auto_create_dir_V2", [] { return add_fileset(tev_addfs_with_auto_create_dir_V2); }},
    {"tev_addfs_with_auto_create_dir_V3", [] { return add_fileset(tev_addfs_with_auto_create_dir_V3); }},
    {"tev_addfs_multiple", [] { return add_run(tev_addfs_multiple); }},
    {"tev_addfs_multiple_V2", [] { return add_run(tev_addfs_multiple_V2); }},
    {"tev_addfs_multiple_V3", [] { return add_run(tev_addfs_multiple_V3); }},
    {"tev_delfs", [] { return tev_delfs(kRepository, kFileSet); }},
    {"tev_undelfs", [] { return tev_undelfs(kRepository, kFileSet); }},
    {"tev_set_fs_parameters", [] { return set_fileset(tev_set_fs_parameters); }},
    {"tev_set_fs_parameters_V2", [] { return set_fileset(tev_set_fs_parameters_V2); }},
    {"tev_set_fs_parameters_V3", [] { return set_fileset(tev_set_fs_parameters_V3); }},
    {"tev_set_fs_status", [] { return tev_set_fs_status(kRepository, kFileSet, &kShort); }},
    {"tev_set_fs_record_status", [] { return tev_set_fs_record_status(kRepository, kFileSet, &kShort); }},
    {"tev_set_fs_path",
     [] {
       Texts t;
       return tev_set_fs_path(kRepository, kFileSet, t.path);
     }},
    {"tev_set_fs_use_global_flag", [] { return tev_set_fs_use_global_flag(kRepository, kFileSet, &kShort); }},
    {"tev_set_fs_size", [] { return tev_set_fs_size(kRepository, kFileSet, &kInt); }},
    {"tev_set_fs_size_V3", [] { return tev_set_fs_size_V3(kRepository, kFileSet, &kInt); }},
    {"tev_set_fs_threshold", [] { return tev_set_fs_threshold(kRepository, kFileSet, &kReal); }},
    {"tev_set_fs_timespan", [] { return tev_set_fs_timespan(kRepository, kFileSet, &kInt); }},
    {"tev_set_fs_timespan_V2", [] { return tev_set_fs_timespan_V2(kRepository, kFileSet, &kInt); }},
    // Requests to the archive: refused before anything is sent (no archive
    // runs here, so a request that got through would fail with -70).
    {"tev_stop", [] { return tev_stop(kRepository); }},
    {"tev_pause", [] { return tev_pause(kRepository); }},
    {"tev_process", [] { return tev_process(kRepository); }},
    {"tev_shift", [] { return tev_shift(kRepository); }},
    {"tev_bclear", [] { return tev_bclear(kRepository); }},
    {"tev_dismount", [] { return tev_dismount(kRepository, kFileSet, 0); }},
    {"tev_mount", [] { return tev_mount(kRepository, kFileSet, 0, 0); }},
    {"tev_start_backup", [] { return tev_start_backup(kRepository); }},
    {"tev_stop_backup", [] { return tev_stop_backup(kRepository); }},
    {"tev_clear_change_flags", [] { return tev_clear_change_flags(kRepository); }},
    {"tev_save_cache", [] { return tev_save_cache(kRepository, 0, 0); }},
    // A read, but one that needs the read right, which the caller lacks too.
    {"tev_backup_progress", [] { return tev_backup_progress(kRepository, 0, 0); }},
    // The history: feeding and restoring need the configuration rights,
    // reading the values and listing the backups the read right.
    {"tev_history_feed",
     [] {
       // An array of one value, with its length 1 passed beside it.
       const TevHistoryValue v{0, 1.0, 1, 0};
       return tev_history_feed(kRepository, &v, 1, 0, nullptr, nullptr);
     }},
    {"tev_history_restore", [] { return tev_history_restore(kRepository, "20270101T000000Z", nullptr, 0, nullptr); }},
    {"tev_history_read",
     [] {
       // The bounds span the whole int64_t range, so no value is left out because of its time. The
       // cursor starts zeroed, and the 4 passed below is the size of v.
       const TevHistoryRange range{INT64_MIN, INT64_MAX, nullptr, 0, 0};
       TevHistoryCursor cursor{};
       TevHistoryValue v[4];
       int32_t n = 0;
       return tev_history_read(kRepository, &range, &cursor, v, 4, &n);
     }},
    {"tev_history_list_backups",
     [] {
       int32_t n = 0;
       return tev_history_list_backups(kRepository, nullptr, 0, &n);
     }},
    // The audit trail: reading and checking it need the read right.
    {"tev_audit_read",
     [] {
       // A zeroed query names no repository. The null array goes with a capacity of 0, so n is the
       // one output.
       const TevAuditQuery q{};
       int32_t n = 0;
       return tev_audit_read(&q, 0, 0, nullptr, &n);
     }},
    {"tev_audit_verify",
     [] {
       int64_t checked = 0, bad = 0;
       return tev_audit_verify(&checked, &bad);
     }},
    {"tev_set_backup_path",
     [] {
       Texts t;
       return tev_set_backup_path(kRepository, t.backup);
     }},
    // Nothing is started for a refused caller.
    {"tev_start", [] { return tev_start(kRepository); }},
    {"tev_check", [] { return tev_check(kRepository, kFileSet, 0); }},
    // Values in effect from the archives into the stores, and limits to them.
    {"loadAllReposCurrentNew", [] { return loadAllReposCurrentNew(); }},
    {"loadOneReposCurrentNew", [] { return loadOneReposCurrentNew(kRepository); }},
    {"loadAllReposCurrent", [] { return loadAllReposCurrent(); }},
    {"loadOneReposCurrent", [] { return loadOneReposCurrent(kRepository); }},
    {"writeAllReposCurrentNew", [] { return writeAllReposCurrentNew(); }},
    {"writeAllReposCurrent", [] { return writeAllReposCurrent(); }},
    {"writeOneReposCurrent", [] { return writeOneReposCurrent(alpha_record, kRepository); }},
    // The record of "alpha" exists; the creation's own gate refuses.
    {"tev_create_repository_from_obx_record",
     [] {
       int32_t number = 0;
       return tev_create_repository_from_obx_record("alpha", &number);
     }},
    {"tev_create_repository_from_obx_record_V3",
     [] {
       int32_t number = 0;
       return tev_create_repository_from_obx_record_V3("alpha", &number);
     }},
};

// The exports that change nothing: reads, attaching without the gate,
// releasing the caller's own summary block, and the two that do nothing.
bool is_read(const std::string &name) {
  // Names that do not begin with tev_get_ have to be listed here one by one. The set is built on
  // the first call and kept for the later ones.
  static const std::set<std::string> reads = {
      "tev_initialize_new", "tev_uninitialize", "tev_uninitialize_new",      "tev_history_version",
      "tev_history_status", "tev_numrep",       "tev_check_active_filesets", "tev_free_summary",
      "tev_backup",         "tev_restore",      "tev_library_version",       "tev_status_name",
      "tev_status_text"};
  // Searching backwards from position 0 can match at position 0 alone, so this tests for the
  // prefix. Any export named tev_get_ passes as a read without being listed, so a modifying export
  // must not be given such a name.
  return name.rfind("tev_get_", 0) == 0 || reads.count(name) == 1;
}

// Collects the export names by pattern: the export macro, an optional const, a return type of one
// word, blanks or stars, then the name before the opening parenthesis. "QUILLAPI_EXPORT const char
// *tev_status_name(" yields tev_status_name. A return type of two words, such as unsigned int,
// would not match, so declarations have to keep to one. A name declared twice is kept once.
std::set<std::string> declared_exports() {
  // Whatever the return type: a status, a number or a text.
  static const std::regex declaration(R"(QUILLAPI_EXPORT\s+(?:const\s+)?\w+(?:\s+|\s*\*+\s*)(\w+)\s*\()");
  std::set<std::string> names;
  // Visits the files directly in this directory and does not descend into subdirectories.
  for (const auto &entry : std::filesystem::directory_iterator(QUILLAPI_INCLUDE_DIR)) {
    std::ifstream in(entry.path());
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function named text.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The matches point into text, so text has to outlive the loop. The default-constructed end
    // marks the end of the sequence.
    for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it)
      names.insert((*it)[1]);
  }
  return names;
}

// Adds up how often the event was logged, not how many rows mention it.
int count_events(int32_t event) {
  // Carries the event looked for and the running sum through the void pointer, since the callback
  // itself captures nothing.
  struct Count {
    int32_t event;
    int n = 0;
  } c{event};
  mirtal_list_events(
      0, INT32_MAX,
      [](const MirtalEvent *e, void *context) {
        auto *count = static_cast<Count *>(context);
        // A row with a count of 3 adds 3. Counting rows instead would give 1 before and after a
        // repeated refusal, and the check for one more event would fail.
        if (e->event == count->event) count->n += e->count;  // repeated refusals share a row
        return 0;
      },
      &c);
  return c.n;
}

// Builds one repository with one file set while the caller still has the rights, then takes the
// rights away. Everything that changes a store therefore has to come before the revoke, and a test
// body starts as the refused user.
class PermissionSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), TEV_OK);
    const TuningParameters t = quill::testing::wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), TEV_OK);
    char path[256] = "/data/alpha";
    int32_t number = 0;
    // All eleven optional arguments are null, so the repository gets its default values.
    ASSERT_EQ(tev_add_repository_V4(&number, "alpha", path, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              TEV_OK);
    ASSERT_EQ(number, kRepository);
    char fileset_path[256] = "/data/alpha/fs1";
    int16_t fileset = 0;
    ASSERT_EQ(tev_addfs_V3(kRepository, &fileset, fileset_path, 1, 0, 0.0f, 0), TEV_OK);
    ASSERT_EQ(fileset, kFileSet);
    // The lookup gives zero or less when a repository has no record, hence the check that follows.
    // It has to come after the addition, which makes the record.
    alpha_record = RepositoryRecid(kRepository);
    ASSERT_GT(alpha_record, 0);
    // Saving needs the configuration rights as well, as its row in the table shows, so it cannot
    // wait until after the revoke.
    ASSERT_EQ(tev_save_configuration(), TEV_OK);
    // Takes all permissions from the current user, the read right included. The rows for the
    // backup progress, the history and the audit trail rely on that, as they are reads refused for
    // want of it.
    ASSERT_EQ(mirtal_revoke(static_cast<uint32_t>(getuid()), MIRTAL_PERM_ALL), 0);
  }
  // Works without rights, being one of the exports listed as reads. It runs before home_ is
  // destroyed, since members outlive TearDown.
  void TearDown() override { tev_uninitialize(); }
  quill::testing::TempHome home_;
};

// Measures each row against a snapshot and an event count taken just before its call, so a change
// is charged to the export that made it. The checks are EXPECT and not ASSERT, so one failing
// export does not hide the rows after it.
TEST_F(PermissionSweep, EveryModifyingExportRefusesLogsOnceAndChangesNothing) {
  for (const Modifier &m : kModifiers) {
    // The refusal itself logs an event, yet the snapshots must be equal afterwards, so the
    // snapshot must not take in the event log.
    const StoresSnapshot before = snapshot_stores(home_.path());
    const int events_before = count_events(17);
    EXPECT_EQ(m.call(), m.refused) << m.name;
    // Exactly one more: a missing event fails, and so does an export that passes through a second
    // gate and logs there too, which would give two more.
    EXPECT_EQ(count_events(17), events_before + 1) << m.name << ": one event 17 per refused call";
    EXPECT_TRUE(snapshot_stores(home_.path()) == before) << m.name << " changed a store";
  }
}

// Compares the table with the headers in both directions: a declared export that is in neither
// list fails, and so does a row whose export is not declared. Adding an export to a header
// therefore breaks this test until it has a row or counts as a read.
TEST_F(PermissionSweep, EveryDeclaredExportIsSweptOrIsARead) {
  std::set<std::string> swept;
  // insert() reports false in second when the name is already there, which is how a repeated row
  // is found.
  for (const Modifier &m : kModifiers) EXPECT_TRUE(swept.insert(m.name).second) << m.name << " twice";
  const std::set<std::string> declared = declared_exports();
  // Guards against a wrong directory or a pattern that no longer fits the headers. With an empty
  // set the next loop would check nothing and pass.
  ASSERT_GT(declared.size(), 50u);
  for (const std::string &name : declared)
    EXPECT_TRUE(swept.count(name) == 1 || is_read(name)) << name << " is neither swept nor a read";
  // Catches a misspelt row and one left behind after its export was removed.
  for (const std::string &name : swept) EXPECT_EQ(declared.count(name), 1u) << name << " is not declared";
}

}  // namespace
