// Reading the header of a repository's record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fakes/fakes.h"
#include "mirror/repository_definition.h"
#include "ports/formats/field_tags.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
using records::tag;
using namespace quill::fakes;

// Receives the outputs of one read. Both texts have a byte more than their fields, 15 + 1 and 255
// + 1, for the terminator. The members are plain data without padding between them, which is what
// allows the failure test to fill and compare the struct as raw bytes.
struct Header {
  char name[16];
  char path[256];
  int32_t numpts, queue_size, future, past, filesize, timespan, cache, insert_size;
  float threshold;
};

// Gives the record different values in its configured and current fields, 10 against 11 for the
// first pair, so a read that takes the wrong copy is noticed. Both paths are stored unnormalised
// to show that the reader cleans them up. Future, past and file size have one field each, which
// serves both kinds of read.
class ReadRepositoryDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset();
    id_ = add_repository_record("alpha", 4);
    const struct {
      uint16_t field;
      int32_t v;
    } numbers[] = {{f::kNumpts, 10},           {f::kCurrentNumpts, 11},
                   {f::kQueueSize, 20},        {f::kCurrentQueueSize, 21},
                   {f::kFuture, 300},          {f::kPast, 400},
                   {f::kFilesize, 5},          {f::kTimespan, 600},
                   {f::kCurrentTimespan, 601}, {f::kCache, 7},
                   {f::kCurrentCache, 8},      {f::kInsertSize, 9},
                   {f::kCurrentInsertSize, 12}};
    for (const auto &n : numbers) set_i32(id_, tag(n.field), n.v);
    set_real(id_, tag(f::kThreshold), 1.5f);
    set_real(id_, tag(f::kCurrentThreshold), 2.5f);
    set_text(id_, tag(f::kPath), "/cfg//path");
    set_text(id_, tag(f::kCurrentPath), "\\cur\\path");
    clear_calls();
  }

  // Asks for every header output at once. Tests that are interested in the name alone call the
  // function directly and leave the remaining outputs at their defaults.
  int32_t read(int32_t selector, RepositoryRef ref, Header &h) {
    return read_repository_definition(selector, ref,
                                      {.name = h.name,
                                       .path = h.path,
                                       .numpts = &h.numpts,
                                       .queue_size = &h.queue_size,
                                       .future = &h.future,
                                       .past = &h.past,
                                       .filesize = &h.filesize,
                                       .threshold = &h.threshold,
                                       .timespan = &h.timespan,
                                       .cache = &h.cache,
                                       .insert_size = &h.insert_size});
  }

  int32_t id_ = 0;
};

TEST_F(ReadRepositoryDefinitionTest, ConfiguredReadGivesTheConfiguredCopies) {
  Header h{};
  ASSERT_EQ(read(kConfiguredCopies, RepositoryRef::number(4), h), 0);
  EXPECT_STREQ(h.name, "alpha");
  EXPECT_STREQ(h.path, "/cfg/path/");
  EXPECT_EQ(h.numpts, 10);
  EXPECT_EQ(h.queue_size, 20);
  EXPECT_EQ(h.future, 300);
  EXPECT_EQ(h.past, 400);
  // The record holds the decoded size 5 and the reader returns the internal format, 5 << 20, so
  // callers must not mix this value with sizes taken straight from the record.
  EXPECT_EQ(h.filesize, 5 << 20);
  EXPECT_EQ(h.threshold, 1.5f);
  EXPECT_EQ(h.timespan, 600);
  EXPECT_EQ(h.cache, 7);
  EXPECT_EQ(h.insert_size, 9);
}

TEST_F(ReadRepositoryDefinitionTest, CurrentReadGivesTheCurrentCopies) {
  Header h{};
  ASSERT_EQ(read(kCurrentCopies, RepositoryRef::number(4), h), 0);
  EXPECT_STREQ(h.path, "/cur/path/");
  EXPECT_EQ(h.numpts, 11);
  EXPECT_EQ(h.queue_size, 21);
  // The same as in the configured read, because future, past and file size have no separate
  // current field to switch to.
  EXPECT_EQ(h.future, 300);
  EXPECT_EQ(h.past, 400);
  EXPECT_EQ(h.filesize, 5 << 20);
  EXPECT_EQ(h.threshold, 2.5f);
  EXPECT_EQ(h.timespan, 601);
  EXPECT_EQ(h.cache, 8);
  EXPECT_EQ(h.insert_size, 12);
}

TEST_F(ReadRepositoryDefinitionTest, ReadsTwelveFieldsInOneCall) {
  Header h{};
  ASSERT_EQ(read(kConfiguredCopies, RepositoryRef::number(4), h), 0);
  // A single call means that the twelve values belong to one state of the record. The recorded
  // arguments are the record id, the count, twelve tags from index 2 and twelve types from index
  // 14.
  ASSERT_EQ(count("RDBVALS"), 1);
  const Call &c = *last("RDBVALS");
  EXPECT_EQ(c.i(0), id_);
  ASSERT_EQ(c.i(1), 12);
  // Two names are fetched: the record's own name and the name field. The reader needs both to tell
  // whether a rename is pending.
  const uint16_t fields[] = {f::kRecordName, f::kName,     f::kPath,  f::kNumpts,
                             f::kQueueSize,  f::kFuture,   f::kPast,  f::kFilesize,
                             f::kThreshold,  f::kTimespan, f::kCache, f::kInsertSize};
  const int16_t types[] = {15, 15, 255, -4, -4, -4, -4, -4, -5, -4, -4, -4};
  for (size_t k = 0; k < 12; ++k) {
    EXPECT_EQ(c.i(2 + k), tag(fields[k])) << k;
    EXPECT_EQ(c.i(14 + k), types[k]) << k;
  }
}

TEST_F(ReadRepositoryDefinitionTest, NameFollowsAPendingRenameInTheConfiguredReadOnly) {
  const struct {
    int32_t selector;
    const char *name_field, *reported;
  } cases[] = {
      {kConfiguredCopies, "", "alpha"},
      {kConfiguredCopies, "alpha", "alpha"},
      {kConfiguredCopies, "beta", "beta"},
      {kConfiguredCopies, "ALPHA", "ALPHA"},  // compared case-sensitively
      {kCurrentCopies, "beta", "alpha"},
      {kCurrentCopies, "", "alpha"},
  };
  // The configured read reports the name field when it is filled and falls back to the record's
  // name when it is blank. The current read ignores the name field, so "beta" does not show until
  // the record itself carries that name.
  for (const auto &c : cases) {
    set_text(id_, tag(f::kName), c.name_field);
    char name[16] = "sentinel";
    ASSERT_EQ(read_repository_definition(c.selector, RepositoryRef::number(4), {.name = name}), 0);
    EXPECT_STREQ(name, c.reported) << c.selector << " '" << c.name_field << "'";
  }
}

TEST_F(ReadRepositoryDefinitionTest, AFifteenCharacterNameFillsTheBuffer) {
  record(id_)->name = "exactly15chars_";
  char name[16];
  // Filling the buffer first makes a missing terminator visible: the text takes all fifteen
  // characters, so the zero has to be written at index 15.
  std::memset(name, 'x', sizeof name);
  ASSERT_EQ(read_repository_definition(kCurrentCopies, RepositoryRef::number(4), {.name = name}), 0);
  EXPECT_STREQ(name, "exactly15chars_");
}

TEST_F(ReadRepositoryDefinitionTest, FindsTheRecordByNumberOrById) {
  Header h{};
  ASSERT_EQ(read(kCurrentCopies, RepositoryRef::record(id_), h), 0);
  // A reference by id goes straight to the read, while a reference by number is first cut to its
  // low 16 bits and looked up, as the second half shows.
  EXPECT_EQ(count("RepositoryRecid"), 0);
  EXPECT_EQ(h.numpts, 11);

  ASSERT_EQ(read(kCurrentCopies, RepositoryRef::number(0x10004), h), 0);
  EXPECT_EQ(last("RepositoryRecid")->i(0), 4);
}

TEST_F(ReadRepositoryDefinitionTest, NoRecordGivesNotFoundBeforeAnyRead) {
  Header h{};
  EXPECT_EQ(read(kConfiguredCopies, RepositoryRef::number(5), h), -3);
  // Ids of zero and below are rejected in the function itself, with the same status as an unknown
  // number.
  EXPECT_EQ(read(kConfiguredCopies, RepositoryRef::record(0), h), -3);
  EXPECT_EQ(read(kConfiguredCopies, RepositoryRef::record(-1), h), -3);
  EXPECT_EQ(count("RDBVALS"), 0);
}

TEST_F(ReadRepositoryDefinitionTest, AFailedReadWritesNoOutput) {
  fail("RDBVALS", -12);
  Header h;
  // A fill pattern instead of zeros, so that an output cleared on failure would count as a change
  // too.
  std::memset(&h, 0x5A, sizeof h);
  Header before = h;
  EXPECT_EQ(read(kConfiguredCopies, RepositoryRef::number(4), h), -12);
  EXPECT_EQ(std::memcmp(&h, &before, sizeof h), 0);
}

TEST_F(ReadRepositoryDefinitionTest, ARecordWithoutTheHeaderFieldsReportsTheDatabaseStatus) {
  // HistoryParameters declares none of the header fields.
  Header h{};
  // A reference by id is not checked for being a repository, so the mismatch first shows in the
  // read itself and its status comes back unchanged.
  EXPECT_EQ(read(kConfiguredCopies, RepositoryRef::record(history_parameters_id()), h), MIRTAL_E_FIELD);
}

}  // namespace
}  // namespace quill::mirror
