// Fields by tag, the value buffer and the repeat area of the record
// database, as the library relies on them.
#include <cmath>
#include <limits>

#include "record_db_fixture.h"
#include "ports/formats/field_lists.h"

namespace quill::testing {
namespace {

using quill::records::kHistoryParameterFields;
using quill::records::kOccurrenceFields;
using quill::records::with_occurrence;

// Which bytes of a list's packed buffer belong to a field (the rest is
// alignment padding, which reads and writes leave alone).
template <size_t N>
std::vector<bool> field_bytes(const quill::records::FieldList<N> &list) {
  // Starts with every byte counted as padding; each field then marks its own width from its
  // offset. A four-byte field at offset 8, say, marks bytes 8 to 11.
  std::vector<bool> used(list.size, false);
  for (size_t i = 0; i < N; ++i)
    for (size_t b = 0; b < quill::records::type_width(list.types[i]); ++b) used[list.offsets[i] + b] = true;
  return used;
}

// A buffer whose every field byte differs from its neighbours; padding 0.
template <size_t N>
std::vector<unsigned char> pattern(const quill::records::FieldList<N> &list, unsigned seed) {
  const auto used = field_bytes(list);
  // Padding stays 0 so that a written buffer can be compared whole with one that was zeroed before
  // the read, as reads do not touch padding.
  std::vector<unsigned char> out(list.size, 0);
  // Values run from 1 to 251, never 0, so a field byte that was not stored cannot pass for a
  // written one. With seed 3, byte 0 is 4, byte 1 is 11, byte 35 is 249 and byte 36 wraps to 5.
  for (size_t i = 0; i < out.size(); ++i)
    if (used[i]) out[i] = static_cast<unsigned char>((i * 7 + seed) % 251 + 1);
  return out;
}

TEST_F(RecordDbContract, HistoryParametersStartZeroAndRoundTripAll41Fields) {
  // The second argument is the length of the name, 17 characters.
  const int32_t id = NAME2RECID("HistoryParameters", 17);
  const auto &hp = kHistoryParameterFields;
  // Filled with a value other than 0, so the check below can tell a field read as zero from a
  // padding byte the read left alone.
  std::vector<unsigned char> buffer(hp.size, 0xAA);
  std::vector<int16_t> errors(hp.count(), -1);
  // Starts as a failure code, so a call that never sets the status fails the assertion instead of
  // passing by chance.
  int16_t status = -3;
  RDBVALS(id, 41, hp.tags.data(), hp.types.data(), buffer.data(), errors.data(), &status);
  ASSERT_EQ(status, 0);
  const auto used = field_bytes(hp);
  for (size_t i = 0; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], used[i] ? 0 : 0xAA) << "byte " << i;
  EXPECT_EQ(errors, std::vector<int16_t>(41, 0));

  // Every field byte written comes back.
  const auto written = pattern(hp, 3);
  // Padding must be 0 again before the read, or the 0xAA bytes would make the whole-buffer
  // comparison fail.
  std::fill(buffer.begin(), buffer.end(), 0);
  WDBVALS(id, 41, hp.tags.data(), hp.types.data(), written.data(), errors.data(), &status);
  ASSERT_EQ(status, 0);
  RDBVALS(id, 41, hp.tags.data(), hp.types.data(), buffer.data(), errors.data(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(buffer, written);
}

TEST_F(RecordDbContract, WholeOccurrenceRoundTripsAndNeighboursKeepDefaults) {
  const int32_t id = make_repository("Repo", 1);
  ASSERT_GT(id, 0);
  // Two occurrences, so that occurrence 1 can show whether writing occurrence 2 spills into its
  // neighbour.
  ASSERT_EQ(setNumFilesets(id, 2), 0);
  const auto &occ = kOccurrenceFields;
  std::array<int32_t, 18> tags = occ.tags;
  // The tags in the list name no occurrence, and a repeat field is refused without one, so each
  // tag is given occurrence 2 first.
  for (auto &t : tags) t = with_occurrence(t, 2);

  const auto written = pattern(occ, 11);
  std::vector<int16_t> errors(18, -1);
  int16_t status = -3;
  WDBVALS(id, 18, tags.data(), occ.types.data(), written.data(), errors.data(), &status);
  ASSERT_EQ(status, 0);
  std::vector<unsigned char> buffer(occ.size, 0);
  RDBVALS(id, 18, tags.data(), occ.types.data(), buffer.data(), errors.data(), &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(buffer, written);

  // Occurrence 1 was never written: zero numbers, blank paths, unset stamps.
  FieldSet one;
  one.add(with_occurrence(tag(rf::kFsRecordStatus), 1), rt::kInt16)
      .add(with_occurrence(tag(rf::kFsPath), 1), rt::kText)
      .add(with_occurrence(tag(rf::kFsStartTime), 1), rt::kTimeStamp)
      .add(with_occurrence(tag(rf::kFsThreshold), 1), rt::kReal);
  ASSERT_EQ(one.read(id), 0);
  EXPECT_EQ(one.get<int16_t>(0), 0);
  EXPECT_EQ(one.text(1), std::string(255, ' '));
  // An unset stamp is not all zero: read as 32 bits it is -1, while the upper half of its 64 bits
  // is 0.
  EXPECT_EQ(one.get<int32_t>(2), -1);
  EXPECT_EQ(one.get<int64_t>(2) >> 32, 0);
  EXPECT_EQ(one.get<float>(3), 0.0f);
}

TEST_F(RecordDbContract, CharacterFieldsKeepTheBytesWritten) {
  const int32_t id = make_repository("Repo", 1);
  FieldSet f;
  f.add(tag(rf::kName), rt::kName).add(tag(rf::kPath), rt::kText);
  std::string name = "New name";
  // A name field is 15 characters wide. "New name" takes 8, so the NUL at position 10 falls in the
  // blank padding, where treating the name as a C string would lose what follows.
  name.resize(15, ' ');
  name[10] = '\0';  // an embedded NUL is kept as written
  f.set_text(0, name);
  f.set_text(1, "/data/hist/");
  ASSERT_EQ(f.write(id), 0);
  FieldSet back;
  back.add(tag(rf::kName), rt::kName).add(tag(rf::kPath), rt::kText);
  ASSERT_EQ(back.read(id), 0);
  EXPECT_EQ(back.text(0), name);
  // The shorter path comes back filled with blanks to the full width of 255.
  EXPECT_EQ(back.text(1), padded("/data/hist/", 255));
}

TEST_F(RecordDbContract, RefusedFieldsAreReportedAndAFailedWriteChangesNothing) {
  const int32_t id = make_repository("Repo", 1);
  ASSERT_EQ(setNumFilesets(id, 2), 0);
  // Write and read errors are kept apart because record_name differs between them: writing it is
  // refused, reading it succeeds.
  struct Case {
    const char *what;
    int32_t tag;
    int16_t type;
    int16_t write_error;
    int16_t read_error;
  } cases[] = {
      {"undeclared tag", tag(0x7000), rt::kInt32, MIRTAL_E_FIELD_UNDECLARED, MIRTAL_E_FIELD_UNDECLARED},
      {"HistoryParameters field", tag(rf::kMaxNumpts), rt::kInt32, MIRTAL_E_FIELD_UNDECLARED,
       MIRTAL_E_FIELD_UNDECLARED},
      {"wrong type code", tag(rf::kNumpts), rt::kInt16, MIRTAL_E_FIELD_TYPE, MIRTAL_E_FIELD_TYPE},
      {"wrong character width", tag(rf::kPath), 15, MIRTAL_E_FIELD_TYPE, MIRTAL_E_FIELD_TYPE},
      {"occurrence beyond the area", tag(rf::kFsSize, 3), rt::kInt32, MIRTAL_E_FIELD_OCCURRENCE,
       MIRTAL_E_FIELD_OCCURRENCE},
      {"occurrence 0 of a repeat field", tag(rf::kFsSize), rt::kInt32, MIRTAL_E_FIELD_OCCURRENCE,
       MIRTAL_E_FIELD_OCCURRENCE},
      {"occurrence of a header field", tag(rf::kNumpts, 1), rt::kInt32, MIRTAL_E_FIELD_OCCURRENCE,
       MIRTAL_E_FIELD_OCCURRENCE},
      {"record_name is read only", tag(rf::kRecordName), rt::kName, MIRTAL_E_FIELD_READ_ONLY, 0},
  };
  // Each case puts the field under test behind a valid queue_size. The error list must then blame
  // only the second field, while the valid first one must still not be stored.
  for (const Case &c : cases) {
    FieldSet f;
    f.add(tag(rf::kQueueSize), rt::kInt32).add(c.tag, c.type);
    f.set<int32_t>(0, 4242);
    EXPECT_EQ(f.write(id), MIRTAL_E_FIELD) << c.what;
    EXPECT_EQ(f.errors(), (std::vector<int16_t>{0, c.write_error})) << c.what;

    FieldSet r;
    r.add(tag(rf::kQueueSize), rt::kInt32).add(c.tag, c.type);
    // Set to -1 so that the 0 expected below can only come from the record. It also shows that a
    // read with one refused field still delivers the others.
    r.set<int32_t>(0, -1);
    EXPECT_EQ(r.read(id), c.read_error == 0 ? 0 : MIRTAL_E_FIELD) << c.what;
    EXPECT_EQ(r.errors(), (std::vector<int16_t>{0, c.read_error})) << c.what;
    EXPECT_EQ(r.get<int32_t>(0), 0) << c.what << ": the refused write stored queue_size";
  }
}

// A batch is one transaction: rolled back it leaves nothing, committed it
// keeps every write it took and the sequence it was given; a write it
// refused changes nothing, and the others stay.
TEST_F(RecordDbContract, ABatchCommitsWholeWithItsSequenceOrLeavesNothing) {
  const int32_t id = make_repository("Repo", 1);
  // Reads through a new FieldSet each time, so the value comes from the database and not from an
  // earlier buffer.
  const auto queue_size = [id] {
    FieldSet r;
    r.add(tag(rf::kQueueSize), rt::kInt32);
    EXPECT_EQ(r.read(id), 0);
    return r.get<int32_t>(0);
  };
  const auto write_queue_size = [id](int32_t v) {
    FieldSet f;
    f.add(tag(rf::kQueueSize), rt::kInt32);
    f.set<int32_t>(0, v);
    return f.write(id);
  };
  // Starts at 99 so that the 0 expected for a new database has to be written by the call.
  uint32_t sequence = 99;
  ASSERT_EQ(GetMirtalAppliedSequence(&sequence), 0);
  EXPECT_EQ(sequence, 0u);

  ASSERT_EQ(BeginMirtalBatch(), 0);
  ASSERT_EQ(write_queue_size(111), 0);
  EXPECT_EQ(queue_size(), 111) << "the batch reads its own writes";
  // Rolling back drops the sequence 5 along with the write, so the applied sequence stays 0.
  ASSERT_EQ(EndMirtalBatch(0, 5), 0);
  EXPECT_EQ(queue_size(), 0);
  ASSERT_EQ(GetMirtalAppliedSequence(&sequence), 0);
  EXPECT_EQ(sequence, 0u);

  ASSERT_EQ(BeginMirtalBatch(), 0);
  ASSERT_EQ(BeginMirtalBatch(), 0);  // nested: only the outermost end acts
  ASSERT_EQ(write_queue_size(222), 0);
  // The refused write carries a valid queue_size of 333 next to an undeclared tag. Inside a batch,
  // too, it must store neither field, and the earlier 222 must survive to the commit.
  FieldSet refused;
  refused.add(tag(rf::kQueueSize), rt::kInt32).add(tag(0x7000), rt::kInt32);
  refused.set<int32_t>(0, 333);
  EXPECT_EQ(refused.write(id), MIRTAL_E_FIELD);
  // The inner end closes only its own level, and its sequence 6 is not kept; the outer end commits
  // with 7. A third end finds no open batch and is refused.
  ASSERT_EQ(EndMirtalBatch(1, 6), 0);
  ASSERT_EQ(EndMirtalBatch(1, 7), 0);
  EXPECT_EQ(queue_size(), 222);
  ASSERT_EQ(GetMirtalAppliedSequence(&sequence), 0);
  EXPECT_EQ(sequence, 7u);
  EXPECT_EQ(EndMirtalBatch(1, 8), MIRTAL_E_ARGUMENT) << "no batch open";
}

TEST_F(RecordDbContract, RealsKeepTheirBits) {
  const int32_t id = make_repository("Repo", 1);
  const uint32_t bits[] = {0x7FC01234u /* NaN with payload */, 0x80000000u /* -0 */,
                           0x00000001u /* smallest denormal */, 0x7F800000u /* inf */, 0x3FC00000u};
  // The values go in and are compared as integers, since as floats a NaN never equals itself and
  // -0 equals 0, which would hide a changed bit. The last pattern is the plain number 1.5.
  for (uint32_t b : bits) {
    FieldSet f;
    f.add(tag(rf::kThreshold), rt::kReal);
    f.set<uint32_t>(0, b);
    ASSERT_EQ(f.write(id), 0);
    // Clears the buffer so that the value checked next must come from the read.
    f.set<uint32_t>(0, 0);
    ASSERT_EQ(f.read(id), 0);
    EXPECT_EQ(f.get<uint32_t>(0), b);
  }
}

TEST_F(RecordDbContract, CallsOnMissingRecordsAndBadArguments) {
  FieldSet f;
  f.add(tag(rf::kNumpts), rt::kInt32);
  // A missing record gives -3 for reads and writes alike, and id 0 counts as missing.
  EXPECT_EQ(f.read(9999), -3);
  EXPECT_EQ(f.write(9999), -3);
  EXPECT_EQ(f.read(0), -3);
  int16_t status = -3;
  RDBVALS(NAME2RECID("HistoryParameters", 17), -1, nullptr, nullptr, nullptr, nullptr, &status);
  EXPECT_EQ(status, MIRTAL_E_ARGUMENT);
  // A count of 0 is a valid request for nothing, so the null arrays are accepted, whereas a
  // negative count is an argument error.
  RDBVALS(NAME2RECID("HistoryParameters", 17), 0, nullptr, nullptr, nullptr, nullptr, &status);
  EXPECT_EQ(status, 0);
}

TEST_F(RecordDbContract, RepeatAreaGrowsBeyond113AndShrinks) {
  const int32_t id = make_repository("Repo", 1);
  EXPECT_EQ(occurrences(id), 0);
  ASSERT_EQ(setNumFilesets(id, 200), 0);
  EXPECT_EQ(occurrences(id), 200);

  // Occurrence 150 exists at size 200 but not at 100, so the read in between is refused. Growing
  // the area again must bring back an empty occurrence, not the old 77.
  FieldSet f;
  f.add(tag(rf::kFsSize, 150), rt::kInt32);
  f.set<int32_t>(0, 77);
  ASSERT_EQ(f.write(id), 0);
  ASSERT_EQ(setNumFilesets(id, 100), 0);
  EXPECT_EQ(f.read(id), MIRTAL_E_FIELD);
  ASSERT_EQ(setNumFilesets(id, 200), 0);
  ASSERT_EQ(f.read(id), 0);
  EXPECT_EQ(f.get<int32_t>(0), 0) << "an occurrence cut off comes back empty";

  // The remaining calls are the refusals: a negative size, a record without a repeat area, a
  // missing record and a null result pointer.
  EXPECT_EQ(setNumFilesets(id, -1), MIRTAL_E_RANGE);
  EXPECT_EQ(setNumFilesets(NAME2RECID("HistoryParameters", 17), 1), MIRTAL_E_NO_REPEAT_AREA);
  int16_t n = 0;
  EXPECT_EQ(getNumFilesets(9999, &n), -3);
  EXPECT_EQ(getNumFilesets(id, nullptr), MIRTAL_E_ARGUMENT);
}

// Gives each test a repository with five occurrences whose paths, /fs1/ to /fs5/, carry their
// original number. After a deletion, the path found at a position tells which occurrence moved
// there.
class DeleteOccurrencesTest : public RecordDbContract {
 protected:
  void SetUp() override {
    id_ = make_repository("Repo", 1);
    // The area has to be sized before the loop, because a write to an occurrence beyond it is
    // refused.
    ASSERT_EQ(setNumFilesets(id_, 5), 0);
    for (uint16_t k = 1; k <= 5; ++k) {
      FieldSet f;
      f.add(tag(rf::kFsRecordStatus, k), rt::kInt16).add(tag(rf::kFsPath, k), rt::kText);
      f.set<int16_t>(0, 3);
      f.set_text(1, "/fs" + std::to_string(k) + "/");
      ASSERT_EQ(f.write(id_), 0);
    }
  }
  // Reads the path of occurrence k and cuts off the blank padding. For "/fs3/" the last non-blank
  // is at index 4, so five characters are kept; for an all-blank path npos + 1 wraps to 0 and the
  // result is empty.
  std::string path_of(uint16_t k) {
    FieldSet f;
    f.add(tag(rf::kFsPath, k), rt::kText);
    EXPECT_EQ(f.read(id_), 0);
    const std::string text = f.text(0);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
  int32_t id_ = 0;
};

TEST_F(DeleteOccurrencesTest, LaterOccurrencesMoveDown) {
  int16_t error = -1, status = -3;
  // The occurrence is given twice, in the tag and as an argument. Naming one repeat field is
  // enough to delete the whole occurrence: fs2 goes, leaving fs1, fs3, fs4, fs5.
  DELOCCS(id_, tag(rf::kFsStatus, 2), 1, 2, &error, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(occurrences(id_), 4);
  EXPECT_EQ(path_of(1), "/fs1/");
  EXPECT_EQ(path_of(2), "/fs3/");
  EXPECT_EQ(path_of(4), "/fs5/");
  FieldSet st;
  st.add(tag(rf::kFsRecordStatus, 4), rt::kInt16);
  ASSERT_EQ(st.read(id_), 0);
  EXPECT_EQ(st.get<int16_t>(0), 3) << "every field of a moved occurrence moves with it";

  // A run in the middle: the rest closes up behind it.
  DELOCCS(id_, tag(rf::kFsStatus, 1), 2, 1, &error, &status);
  // Occurrences 1 and 2, by now fs1 and fs3, are gone, so fs4 and fs5 take positions 1 and 2.
  ASSERT_EQ(status, 0);
  EXPECT_EQ(occurrences(id_), 2);
  EXPECT_EQ(path_of(1), "/fs4/");
  EXPECT_EQ(path_of(2), "/fs5/");

  // The last occurrence: nothing moves, the area shrinks.
  DELOCCS(id_, tag(rf::kFsStatus, 2), 1, 2, &error, &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(occurrences(id_), 1);
  EXPECT_EQ(path_of(1), "/fs4/");
}

TEST_F(DeleteOccurrencesTest, Refusals) {
  // A fault in the field or occurrence shows in error, with MIRTAL_E_FIELD as the status. A bad
  // count or missing record shows in the status alone, with error 0. The case "beyond the area"
  // deletes two from occurrence 5, which would reach a sixth that does not exist.
  struct Case {
    const char *what;
    int32_t record;
    int32_t tag;
    int16_t count;
    int16_t occurrence;
    int16_t error;
    int16_t status;
  } cases[] = {
      {"beyond the area", id_, tag(rf::kFsStatus, 5), 2, 5, MIRTAL_E_FIELD_OCCURRENCE, MIRTAL_E_FIELD},
      {"occurrence 0", id_, tag(rf::kFsStatus), 1, 0, MIRTAL_E_FIELD_OCCURRENCE, MIRTAL_E_FIELD},
      {"header field", id_, tag(rf::kNumpts), 1, 1, MIRTAL_E_FIELD_OCCURRENCE, MIRTAL_E_FIELD},
      {"undeclared field", id_, tag(0x7000, 1), 1, 1, MIRTAL_E_FIELD_UNDECLARED, MIRTAL_E_FIELD},
      {"count 0", id_, tag(rf::kFsStatus, 1), 0, 1, 0, MIRTAL_E_RANGE},
      {"no record", 9999, tag(rf::kFsStatus, 1), 1, 1, 0, -3},
  };
  for (const Case &c : cases) {
    // Both start at -1, so an expected error of 0 proves that the call sets it even when it
    // refuses for another reason.
    int16_t error = -1, status = -1;
    DELOCCS(c.record, c.tag, c.count, c.occurrence, &error, &status);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
  // All the refusals ran on the same repository, so one check at the end covers them. Occurrence 5
  // must still be there as well: a run that is only partly inside the area is refused whole, not
  // cut short.
  EXPECT_EQ(occurrences(id_), 5);
  for (uint16_t k = 1; k <= 5; ++k) EXPECT_EQ(path_of(k), "/fs" + std::to_string(k) + "/");
}

}  // namespace
}  // namespace quill::testing
