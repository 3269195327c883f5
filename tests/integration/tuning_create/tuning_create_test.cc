// The tuning exports and repository creation on the real stores, each test
// in a fresh data directory.  Both stores are read back directly: the
// admin store through its repository calls, the record database through
// RDBVALS.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "ports/formats/field_lists.h"
#include "ports/formats/packing.h"
#include "support/temp_home.h"
#include "support/wide_tuning.h"

namespace {

namespace field = quill::records::field;
namespace type = quill::records::type;
using quill::records::tag;

// One multi-field read of a record: tags, types, packed buffer.
class Fields {
 public:
  // Each call recomputes the layout over the whole list and replaces the buffer with zeros, so
  // bytes from an earlier read are lost. Add every field first, then read, then take values out.
  Fields &add(uint16_t f, int16_t t) {
    tags_.push_back(tag(f));
    types_.push_back(t);
    offsets_.resize(types_.size());
    // The return value of pack_offsets is used as the buffer's size, while the offsets themselves
    // go into offsets_.
    buffer_.assign(quill::records::pack_offsets(types_.data(), types_.size(), offsets_.data()), 0);
    return *this;
  }
  // Reads the added fields in one call and returns its overall status; the per-field errors are
  // collected but not looked at.
  int16_t read(int32_t record) {
    std::vector<int16_t> errors(tags_.size(), 0);
    // Starts at a nonzero value so that a call which leaves status untouched does not pass for
    // success, which is 0.
    int16_t status = -3;
    RDBVALS(record, static_cast<int16_t>(tags_.size()), tags_.data(), types_.data(), buffer_.data(),
            errors.data(), &status);
    return status;
  }
  // T must have the size of the type given to add; nothing checks this. A field that was not added
  // is reported as a test failure by offset.
  template <class T>
  T get(uint16_t f) const {
    T v;
    // Copied bytewise because a packed offset need not be aligned for T.
    std::memcpy(&v, &buffer_[offset(f)], sizeof v);
    return v;
  }
  // For character fields the type code doubles as the length in bytes, so a record name comes back
  // as 15 characters and a path as 255, trailing blanks included. A field that was not added gives
  // an empty string without a test failure, unlike get.
  std::string text(uint16_t f) const {
    for (size_t i = 0; i < tags_.size(); ++i)
      if (quill::records::field_of(tags_[i]) == f)
        return std::string(reinterpret_cast<const char *>(&buffer_[offsets_[i]]),
                           static_cast<size_t>(types_[i]));
    return {};
  }

 private:
  size_t offset(uint16_t f) const {
    for (size_t i = 0; i < tags_.size(); ++i)
      if (quill::records::field_of(tags_[i]) == f) return offsets_[i];
    // A nonfatal failure, since gtest's fatal ones can only be used in functions returning void;
    // the 0 below merely lets the caller go on.
    ADD_FAILURE() << "field not read: " << f;
    return 0;
  }
  // Parallel vectors: index i is the same field in tags_, types_ and offsets_, and offsets_[i] is
  // where its bytes start in buffer_.
  std::vector<int32_t> tags_;
  std::vector<int16_t> types_;
  std::vector<size_t> offsets_;
  std::vector<unsigned char> buffer_;
};

// The form in which the record database returns text: cut or filled with blanks to a fixed width.
// "alpha" at width 15 is five letters and ten blanks.
std::string padded(const std::string &s, size_t width) {
  std::string out = s.substr(0, width);
  out.resize(width, ' ');
  return out;
}

// The wide limits with every carried field set, and file set limits and
// a time span limit that exercise the database's caps and clamps.
TuningParameters full_tuning() {
  TuningParameters t = quill::testing::wide_tuning();
  std::strcpy(t.hp_text_1, "first text");
  std::strcpy(t.hp_text_2, "second text");
  const int32_t stamp[2] = {1700000000, 250000000};  // database form: seconds, nanoseconds
  std::memcpy(t.hp_time_1, stamp, sizeof stamp);
  std::memcpy(t.hp_time_2, stamp, sizeof stamp);
  // Does not fit in 16 bits, which shows the stores' different widths: the record returns 70000,
  // the admin store 70000 - 65536 = 4464.
  t.hp_word_1 = 70000;
  t.hp_word_2 = -3;
  for (int k = 0; k < 6; ++k) t.hp_value[k] = 10 + k;
  // Both counts lie above 113, the value the database is expected to hold for each.
  t.max_filesets = 200, t.bounded_fileset_count = 150;
  // The smallest number of whole seconds whose tenths overflow an int32_t: 2147483650 is 3 more
  // than 2147483647.
  t.max_timespan = 214748365;
  return t;
}

// Attaches to both stores with known tuning limits before each test and detaches afterwards. The
// repository defaults that the tests expect, such as queue size 1000 or past 120, come from this
// tuning. If SetUp fails fatally, gtest skips the test body but still runs TearDown.
class RealStores : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = full_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  }
  void TearDown() override { tev_uninitialize(); }

  // Headers are fetched by index, not by number, so the number is first searched for. Deleted
  // repositories are found as well, with their status in the header.
  static RepositoryHeader header(int32_t number) {
    int16_t index = 0;
    EXPECT_EQ(SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index), 0);
    RepositoryHeader h{};
    EXPECT_EQ(GetVIRAvizOdozeOneRepository(index, &h), 0);
    return h;
  }

  // The 20 creation fields and the record's own name.
  static Fields record_of(int32_t number, int32_t *id = nullptr) {
    Fields f;
    f.add(field::kRecordName, type::kName).add(field::kName, type::kName);
    f.add(field::kRepositoryNumber, type::kInt16).add(field::kRepositoryStatus, type::kInt16);
    f.add(field::kPath, type::kText).add(field::kCurrentPath, type::kText);
    for (uint16_t n : {field::kNumpts, field::kCurrentNumpts, field::kQueueSize, field::kCurrentQueueSize,
                       field::kFuture, field::kPast, field::kFilesize})
      f.add(n, type::kInt32);
    f.add(field::kThreshold, type::kReal).add(field::kCurrentThreshold, type::kReal);
    for (uint16_t n : {field::kTimespan, field::kCurrentTimespan, field::kCache, field::kCurrentCache,
                       field::kInsertSize, field::kCurrentInsertSize})
      f.add(n, type::kInt32);
    const int32_t record = RepositoryRecid(static_cast<uint16_t>(number));
    // Handed out before the check below, so the caller sees the id even when there is no record.
    if (id != nullptr) *id = record;
    EXPECT_GT(record, 0) << "no record for repository " << number;
    // Without a record the read is skipped and the numeric fields stay 0, so later comparisons
    // fail rather than read through an invalid id.
    if (record > 0) {
      EXPECT_EQ(f.read(record), 0);
    }
    return f;
  }

  // Constructed before SetUp attaches and destroyed after TearDown detaches, so the directory
  // outlasts the use of the stores.
  quill::testing::TempHome home_;
};

TEST_F(RealStores, TuningIsStoredInTheAdminStoreAndMirroredIntoHistoryParameters) {
  TuningParameters back{};
  ASSERT_EQ(tev_get_tuning_param_V4(&back), 0);
  TuningParameters expected = full_tuning();
  expected.hp_word_1 = 4464;  // the admin store keeps 16 bits
  // Compares the raw bytes of the whole structure, so a field added to it is covered without a
  // line of its own here.
  EXPECT_EQ(std::memcmp(&back, &expected, sizeof back), 0);

  // The first version uses the database's tenths of a second, clamped alike, but bytes for file
  // sizes: 60 s reads as 600 and 2000 MiB as 2000 << 20, which still fits in an int32_t.
  TuningParameters v1{};
  ASSERT_EQ(tev_get_tuning_param(&v1), 0);
  EXPECT_EQ(v1.max_timespan, 2147483647);
  EXPECT_EQ(v1.default_future, 600);
  EXPECT_EQ(v1.max_filesize, 2000 << 20);

  // 17 is the length of the name, passed along with it.
  const int32_t hp = NAME2RECID("HistoryParameters", 17);
  ASSERT_GT(hp, 0);
  const auto &list = quill::records::kHistoryParameterFields;
  TuningParameters db{};
  std::vector<int16_t> errors(list.count());
  int16_t status = -3;
  // The packed result is written straight over the structure, so the tags and types in the list
  // must follow the order and sizes of its members.
  RDBVALS(hp, static_cast<int16_t>(list.count()), list.tags.data(), list.types.data(), &db, errors.data(),
          &status);
  ASSERT_EQ(status, 0);
  // Takes exactly the ten characters that were set, whatever fills the rest of the field.
  EXPECT_EQ(std::string(db.hp_text_1, 10), "first text");
  EXPECT_EQ(std::memcmp(db.hp_time_1, expected.hp_time_1, 8), 0);
  EXPECT_EQ(db.hp_word_1, 70000);
  EXPECT_EQ(db.hp_word_2, -3);
  EXPECT_EQ(db.hp_value[5], 15);
  EXPECT_EQ(db.max_filesets, 113);
  EXPECT_EQ(db.bounded_fileset_count, 113);
  EXPECT_EQ(db.max_filesize, 2000);  // decoded
  EXPECT_EQ(db.default_filesize, 100);
  EXPECT_EQ(db.max_timespan, 2147483647);  // tenths, clamped
  EXPECT_EQ(db.default_future, 600);
  EXPECT_EQ(db.min_threshold, 0.0f);
  EXPECT_EQ(db.default_insert_size, 64);

  // An earlier version replaces everything but the empty_filesets limits.
  TuningParameters v2{};
  ASSERT_EQ(tev_get_tuning_param_V2(&v2), 0);
  v2.max_numpts = 5000;
  // Whole seconds in this version; the record below shows 70 tenths.
  v2.default_future = 7;
  ASSERT_EQ(tev_set_tuning_param_V2(&v2), 0);
  ASSERT_EQ(tev_get_tuning_param_V4(&back), 0);
  EXPECT_EQ(back.max_numpts, 5000);
  EXPECT_EQ(back.max_empty_filesets, 50);
  EXPECT_EQ(back.default_empty_filesets, 2);
  RDBVALS(hp, static_cast<int16_t>(list.count()), list.tags.data(), list.types.data(), &db, errors.data(),
          &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(db.max_numpts, 5000);
  EXPECT_EQ(db.default_future, 70);
}

TEST_F(RealStores, ARepositoryIsCreatedInBothStoresWithBothCopies) {
  // A writable array because the call normalises the path in place: each run of slashes or
  // backslashes becomes one slash, and a slash is added at the end.
  char path[256] = "hist\\\\alpha//data";
  char backup[256] = "save/alpha";
  const int32_t numpts = 500, future = 25, filesize = 50, empty = 4;
  const float threshold = 2.5f;
  int32_t n = 0;
  ASSERT_EQ(tev_add_repository_V4(&n, "alpha", path, backup, &numpts, nullptr, &future, nullptr, &filesize,
                                  &threshold, nullptr, nullptr, nullptr, &empty),
            0);
  EXPECT_EQ(n, 1);
  EXPECT_STREQ(path, "hist/alpha/data/");

  const RepositoryHeader h = header(n);
  EXPECT_STREQ(h.name, "alpha");
  EXPECT_EQ(h.repository_status, REPOSITORY_CREATED);
  EXPECT_EQ(h.repository_number, 1);
  EXPECT_STREQ(h.current_path, "hist/alpha/data/");
  EXPECT_STREQ(h.path, "hist/alpha/data/");
  EXPECT_STREQ(h.current_backup_path, "save/alpha/");
  EXPECT_STREQ(h.backup_path, "save/alpha/");
  EXPECT_EQ(h.current_numpts, 500);
  EXPECT_EQ(h.numpts, 500);
  // Passed as null, so the tuning default applies, as it does for past and the time span.
  EXPECT_EQ(h.current_queue_size, 1000);
  EXPECT_EQ(h.future, 25);
  EXPECT_EQ(h.past, 120);
  EXPECT_EQ(h.filesize, 50 << 20);
  EXPECT_EQ(h.current_threshold, 2.5f);
  EXPECT_EQ(h.current_timespan, 3600);
  EXPECT_EQ(h.current_empty_filesets, 4);
  EXPECT_EQ(h.empty_filesets, 4);

  const Fields r = record_of(n);
  EXPECT_EQ(r.text(field::kRecordName), padded("alpha", 15));
  // The name is held as the record's own name; the separate name field stays blank.
  EXPECT_EQ(r.text(field::kName), std::string(15, ' '));
  EXPECT_EQ(r.get<int16_t>(field::kRepositoryNumber), 1);
  EXPECT_EQ(r.get<int16_t>(field::kRepositoryStatus), REPOSITORY_CREATED);
  EXPECT_EQ(r.text(field::kPath), padded("hist/alpha/data/", 255));
  EXPECT_EQ(r.text(field::kCurrentPath), padded("hist/alpha/data/", 255));
  EXPECT_EQ(r.get<int32_t>(field::kNumpts), 500);
  EXPECT_EQ(r.get<int32_t>(field::kCurrentNumpts), 500);
  EXPECT_EQ(r.get<int32_t>(field::kQueueSize), 1000);
  // The same settings in the record's units: 25 s are 250 tenths, 120 s are 1200, and the file
  // size is in MiB instead of bytes.
  EXPECT_EQ(r.get<int32_t>(field::kFuture), 250);
  EXPECT_EQ(r.get<int32_t>(field::kPast), 1200);
  EXPECT_EQ(r.get<int32_t>(field::kFilesize), 50);
  EXPECT_EQ(r.get<float>(field::kThreshold), 2.5f);
  EXPECT_EQ(r.get<float>(field::kCurrentThreshold), 2.5f);
  EXPECT_EQ(r.get<int32_t>(field::kTimespan), 36000);
  EXPECT_EQ(r.get<int32_t>(field::kCurrentCache), 256);
  EXPECT_EQ(r.get<int32_t>(field::kCurrentInsertSize), 64);
}

TEST_F(RealStores, Version1DerivesTheBackupPathAndKeepsItsUnits) {
  char path[256] = "hist/beta";
  // This version takes tenths of a second and bytes. 25 tenths become 2 whole seconds in the admin
  // store, while the record keeps 25; 8 << 20 bytes become 8 MiB in the record.
  const int32_t future = 25, filesize = 8 << 20;
  int32_t n = 0;
  ASSERT_EQ(tev_add_repository(&n, "beta", path, nullptr, nullptr, &future, nullptr, &filesize, nullptr,
                               nullptr, nullptr, nullptr),
            0);
  const RepositoryHeader h = header(n);
  EXPECT_STREQ(h.backup_path, "hist/beta/backup/");
  EXPECT_STREQ(h.current_backup_path, "hist/beta/backup/");
  EXPECT_EQ(h.future, 2);
  EXPECT_EQ(h.filesize, 8 << 20);
  const Fields r = record_of(n);
  EXPECT_EQ(r.get<int32_t>(field::kFuture), 25);
  EXPECT_EQ(r.get<int32_t>(field::kFilesize), 8);

  // With "backup/" appended, 249 characters grow to 256, one more than a 256-byte array holds
  // together with its terminating zero.
  std::string too_long = std::string(248, 'p') + "/";  // normalised: 249 characters
  char long_path[256] = {};
  std::memcpy(long_path, too_long.data(), too_long.size());
  EXPECT_EQ(tev_add_repository(&n, "gamma", long_path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
            -10);
  EXPECT_EQ(n, 0);
  int16_t index = 0, number = 0;
  // The search returns 0 even when nothing matches; an index of 0 or less is what tells that the
  // name is absent.
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByName("gamma", &index, &number), 0);
  EXPECT_LE(index, 0);
}

TEST_F(RealStores, ARefusedDatabaseHalfLeavesNoRepository) {
  // A value no creation here would give, so the 0 expected below proves that the failed call wrote
  // it.
  int32_t n = 77;
  // The name has 20 characters, more than the 15 of a record name.
  EXPECT_EQ(tev_add_repository_V2(&n, "a_name_of_twenty_chr", nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr),
            -10);
  EXPECT_EQ(n, 0);
  // The creation is one transaction in each store: nothing of it stays.
  int16_t index = 0, number = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByName("a_name_of_twenty_chr", &index, &number), 0);
  EXPECT_LE(index, 0);
  EXPECT_LE(RepositoryRecid(1), 0);

  ASSERT_EQ(tev_add_repository_V2(&n, "alpha", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
            0);
  // Number 1 is given out now, so the refused creation did not use it up.
  EXPECT_EQ(n, 1);
  EXPECT_EQ(record_of(1).text(field::kRecordName), padded("alpha", 15));
  // A name already taken is refused with its own code, and n falls back from 1 to 0.
  EXPECT_EQ(tev_add_repository_V2(&n, "alpha", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr),
            -7);
  EXPECT_EQ(n, 0);
}

// After the highest repository was deleted (its record deleted, its header
// kept at status 2) a new repository gets a higher number from the admin
// store; its record carries the same number.
TEST_F(RealStores, NumbersAgreeAfterTheHighestRepositoryWasDeleted) {
  int32_t n = 0;
  for (const char *name : {"one", "two", "three"})
    ASSERT_EQ(tev_add_repository_V3(&n, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr),
              0);
  ASSERT_EQ(n, 3);
  int16_t index = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByNumber(3, &index), 0);
  ASSERT_EQ(DeleteVIRAvizOdozeOneRepository(index), 0);
  // Looked up while the record exists; once it is deleted, the number no longer leads to a record.
  const int32_t deleted = RepositoryRecid(3);
  int16_t status = -3;
  MAKUNUSA(deleted, &status);
  ASSERT_EQ(status, 0);
  // Reset so that the 0 left by the previous call cannot pass for this one's result.
  status = -3;
  DELETREC(deleted, &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(header(3).repository_status, REPOSITORY_DELETED);

  ASSERT_EQ(tev_add_repository_V3(&n, "four", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr),
            0);
  // The records alone now end at 2 and would suggest 3, but the deleted header still holds that
  // number.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(header(4).repository_number, 4);
  int32_t id = 0;
  const Fields r = record_of(4, &id);
  EXPECT_EQ(r.text(field::kRecordName), padded("four", 15));
  EXPECT_EQ(r.get<int16_t>(field::kRepositoryNumber), 4);
  EXPECT_LE(RepositoryRecid(3), 0);
  for (int32_t k : {1, 2}) {
    int32_t other = 0;
    EXPECT_EQ(record_of(k, &other).get<int16_t>(field::kRepositoryNumber), k);
    // The new record must be one of its own, not that of a remaining repository renumbered.
    EXPECT_NE(other, id);
  }
}

}  // namespace
