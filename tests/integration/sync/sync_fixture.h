// sync_fixture.h - the archive fixture with repositories whose file sets
// are in both stores, and reads and writes of their database records.
#ifndef QUILL_TESTS_INTEGRATION_SYNC_FIXTURE_H
#define QUILL_TESTS_INTEGRATION_SYNC_FIXTURE_H

#include "integration/archive/archive_fixture.h"
#include "mirtal_admin.h"
#include "ports/mirtal.h"
#include "support/field_set.h"

namespace quill::testing {

class SyncTest : public ArchiveTest {
 protected:
  // Adds repository `name` with `filesets` file sets of its own values
  // (size k MiB, threshold 2.5, time span 100 k) in both stores; the
  // record is put in use (status 1) unless `in_use` is false.
  int32_t add_synced(const std::string &name, int filesets, int32_t queue_size, bool in_use = true) {
    const int32_t number = add_repository(name, 0, queue_size);
    fs::create_directories(home_.path() / name);
    for (int k = 1; k <= filesets; ++k) {
      char path[256];
      std::snprintf(path, sizeof path, "%s", fileset_dir(name, k).c_str());
      int16_t n = 0;
      EXPECT_EQ(
          tev_addfs_with_auto_create_dir_V3(static_cast<int16_t>(number), &n, path, 0, k, 2.5f, 100 * k), 0);
    }
    if (in_use) set_record<int16_t>(number, tag(rf::kRepositoryStatus), rt::kInt16, REPOSITORY_IN_USE);
    return number;
  }

  static int32_t record_of(int32_t number) { return RepositoryRecid(static_cast<uint16_t>(number)); }

  template <class T>
  static T record_value(int32_t number, int32_t t, int16_t type) {
    FieldSet f;
    f.add(t, type);
    EXPECT_EQ(f.read(record_of(number)), 0);
    return f.get<T>(0);
  }
  static int32_t record_i32(int32_t number, int32_t t) {
    return record_value<int32_t>(number, t, rt::kInt32);
  }
  template <class T>
  static void set_record(int32_t number, int32_t t, int16_t type, T v) {
    FieldSet f;
    f.add(t, type);
    f.set<T>(0, v);
    ASSERT_EQ(f.write(record_of(number)), 0);
  }

  static RepositoryHeader stored_header(int32_t number) {
    int16_t index = 0;
    RepositoryHeader h{};
    EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index), 0);
    EXPECT_EQ(GetVIRAvizOdozeOneRepository(index, &h), 0);
    return h;
  }
  static void put_header(int32_t number, const RepositoryHeader &h) {
    int16_t index = 0;
    ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index), 0);
    ASSERT_EQ(UpdateVIRAvizOdozeOneRepositoryHeader(0, index, &h), 0);
  }

  // Stops the archive of `number` and starts it again.
  void restart(const std::string &name, int32_t number, pid_t pid) {
    ASSERT_EQ(tev_stop(number), 0);
    ASSERT_EQ(exit_code(pid), 0);
    start(name, number);
  }
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_INTEGRATION_SYNC_FIXTURE_H
