// The data files of one file set after every kind of torn tail a crash can
// leave: whatever a whole key entry covers is kept, the rest is cut and
// said, and the files pass the check afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "check.h"
#include "data_files.h"
#include "support/temp_home.h"

namespace quill::archive {
namespace {

namespace fs = std::filesystem;

// Writes a known file set, damages its files the way a torn write would, opens it again and
// compares what is left. The sizes checked show the layout: a 32-byte head in each file, then 24
// bytes per value in arc.dat, one byte per value in arc.byte and 32 bytes per batch in arc.key.
// Two further tests hold crc32 against a bitwise reference and make sure that opening refuses
// files too short to be an archive's.
constexpr int kBatches = 5, kPerBatch = 7, kHead = 32;

// Reads through istreambuf_iterator, which skips no white space, so the bytes come back exactly as
// stored.
std::string bytes_of(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void put_bytes(const fs::path &p, const std::string &b) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
}
void append_bytes(const fs::path &p, const std::string &b) {
  std::ofstream(p, std::ios::binary | std::ios::app) << b;
}
// The size is unsigned, so n must not exceed it: the difference would wrap to a huge length.
void cut_by(const fs::path &p, uintmax_t n) { fs::resize_file(p, fs::file_size(p) - n); }

class DataFilesTest : public ::testing::Test {
 protected:
  fs::path dir() const { return home_.path() / "fs1"; }
  fs::path file(const char *name) const { return dir() / name; }

  // Five whole batches of seven values, synced; value k is k.
  void write_batches() {
    // The local object is destroyed on return, so a test that tears the files afterwards does not
    // do it under a live writer.
    FilesetFiles f;
    std::string error;
    ASSERT_TRUE(f.open(dir(), 1, 1, &error)) << error;
    double v = 0;
    for (int b = 0; b < kBatches; ++b) {
      std::vector<TevValue> values;
      // v is not reset between batches: it runs from 0 to 34, so the last batch holds 28 to 34 and
      // its times end at 1000034.
      for (int i = 0; i < kPerBatch; ++i, ++v)
        values.push_back(TevValue{1000000 + static_cast<int64_t>(v), v, 1, static_cast<uint32_t>(b)});
      ASSERT_TRUE(f.append(values.data(), values.size(), &error)) << error;
    }
    ASSERT_TRUE(f.sync());
  }

  testing::TempHome home_;
};

TEST_F(DataFilesTest, EveryTornTailKeepsWhatItsWholeKeyEntriesCover) {
  // One key entry is 32 bytes long, so this is a whole entry of zeros, not a partial one.
  const std::string zero_entry(32, '\0');
  struct Case {
    const char *name;
    std::function<void(const fs::path &)> tear;
    int batches_kept;
  };
  const std::vector<Case> cases = {
      {"nothing torn", [](const fs::path &) {}, 5},
      {"zeroed entry after arc.key", [&](const fs::path &d) { append_bytes(d / "arc.key", zero_entry); }, 5},
      {"two zeroed entries and zeroed values",
       [&](const fs::path &d) {
         append_bytes(d / "arc.key", zero_entry + zero_entry);
         append_bytes(d / "arc.dat", std::string(24 * 3, '\0'));
       },
       5},
      {"partial entry", [](const fs::path &d) { append_bytes(d / "arc.key", std::string(13, '\x11')); }, 5},
      {"partial batch without its entry",
       [](const fs::path &d) {
         // Three whole values and 5 bytes of a fourth, 77 bytes in all, with only two bytes added
         // to arc.byte: the two files do not even agree with each other.
         append_bytes(d / "arc.dat", std::string(24 * 3 + 5, '\x22'));
         append_bytes(d / "arc.byte", std::string(2, '\x01'));
       },
       5},
      {"entry written, its values cut short", [](const fs::path &d) { cut_by(d / "arc.dat", 24 * 2); }, 4},
      {"arc.byte shorter than arc.dat", [](const fs::path &d) { cut_by(d / "arc.byte", 1); }, 4},
      {"values of the last batch zeroed",
       [](const fs::path &d) {
         std::string dat = bytes_of(d / "arc.dat");
         // The length stays the same, so only the contents can show that the last two values are
         // gone. The whole last batch is dropped for it, not just those two.
         dat.replace(dat.size() - 24 * 2, 24 * 2, std::string(24 * 2, '\0'));
         put_bytes(d / "arc.dat", dat);
       },
       4},
      {"an entry that does not follow on",
       [](const fs::path &d) {
         std::string key = bytes_of(d / "arc.key");
         append_bytes(d / "arc.key", key.substr(key.size() - 32));  // the last entry again
       },
       5},
      {"only the heads left of arc.key", [](const fs::path &d) { fs::resize_file(d / "arc.key", kHead); }, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one home, so the files of the case before must go first: otherwise
    // write_batches would append to them.
    fs::remove_all(dir());
    write_batches();
    c.tear(dir());
    FilesetFiles f;
    std::string error;
    ASSERT_TRUE(f.open(dir(), 1, 1, &error)) << error;
    // Batches are kept or dropped whole: 4 batches make 28 values.
    const int64_t kept = c.batches_kept * kPerBatch;
    EXPECT_EQ(f.records(), kept);
    // Recovery must be silent for the untouched files and must report something in all other
    // cases, including those that lose no batch.
    EXPECT_EQ(c.batches_kept == kBatches && std::string(c.name) == "nothing torn", f.recovery().empty())
        << f.recovery();
    // For 4 batches the three sizes are 32 + 24 * 28 = 704, 32 + 28 = 60 and 32 + 32 * 4 = 160
    // bytes.
    EXPECT_EQ(fs::file_size(file("arc.dat")), static_cast<uintmax_t>(kHead + 24 * kept));
    EXPECT_EQ(fs::file_size(file("arc.byte")), static_cast<uintmax_t>(kHead + kept));
    EXPECT_EQ(fs::file_size(file("arc.key")), static_cast<uintmax_t>(kHead + 32 * c.batches_kept));
    if (kept > 0) {
      const std::vector<TevSummaryEntry> newest = f.newest(1);
      ASSERT_EQ(newest.size(), 1u);
      // Value k is k, so with 28 values kept the newest is 27 and its time is 1000027.
      EXPECT_EQ(newest[0].value, static_cast<float>(kept - 1));
      EXPECT_EQ(f.first_time_us(), 1000000);
      EXPECT_EQ(f.last_time_us(), 1000000 + kept - 1);
    }
    // The archive writes on after the cut, and the whole passes the check.
    const TevValue more{2000000, 99, 2, 0};
    ASSERT_TRUE(f.append(&more, 1, &error)) << error;
    ASSERT_TRUE(f.sync());
    f.close();
    const check::Findings structure = check::check_structure(dir()), content = check::check_content(dir());
    EXPECT_EQ(structure.status, check::kPassed) << (structure.messages.empty() ? "" : structure.messages[0]);
    EXPECT_EQ(content.status, check::kPassed) << (content.messages.empty() ? "" : content.messages[0]);
  }
}

// The checksum, bit by bit, as the format defines it.
uint32_t reference_crc32(const std::string &bytes) {
  // Starts from all ones, shifts each byte out lowest bit first with the reversed polynomial, and
  // inverts at the end. It is slow but simple enough to judge the real one by.
  uint32_t c = ~0u;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

TEST(Crc32Test, EveryLengthAndSplitGivesTheChecksumOfTheFormat) {
  // The usual check value of CRC-32, which ties the result to something outside this file.
  EXPECT_EQ(crc32(0, "123456789", 9), 0xCBF43926u);
  std::string bytes(1 << 20, '\0');
  uint32_t state = 12345;
  // A generator with a fixed seed gives the same bytes on each run. The top byte is taken because
  // the low bits of such a generator repeat after short periods.
  for (char &b : bytes) b = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  // Several lengths lie on or next to 64 and 128, where an implementation that works in blocks
  // would pass from whole blocks to a remainder.
  for (size_t n : {size_t{0}, size_t{1}, size_t{15}, size_t{63}, size_t{64}, size_t{65}, size_t{80},
                   size_t{127}, size_t{128}, size_t{1000}, size_t{4099}, bytes.size()}) {
    SCOPED_TRACE(n);
    const std::string part = bytes.substr(0, n);
    EXPECT_EQ(crc32(0, part.data(), n), reference_crc32(part));
    // The last split leaves 70 bytes for the second call; up to 70 bytes it falls back to 0, since
    // n - 70 would wrap. A length of 80 is split at 26, 40 and 10.
    for (size_t split : {n / 3, n / 2, n > 70 ? n - 70 : 0}) {
      const uint32_t first = crc32(0, part.data(), split);
      // The first result goes in as the start value of the second call, so a checksum can be
      // carried on over pieces.
      EXPECT_EQ(crc32(first, part.data() + split, n - split), reference_crc32(part)) << "split at " << split;
    }
  }
}

TEST_F(DataFilesTest, AForeignFileShorterThanAHeadIsLeftAsItIs) {
  for (const char *name : {"arc.dat", "arc.byte", "arc.key"}) {
    SCOPED_TRACE(name);
    fs::remove_all(dir());
    fs::create_directories(dir());
    // Five bytes are fewer than the 32 of a head, so the file cannot be an archive file that was
    // merely cut after its head.
    put_bytes(file(name), "hello");
    FilesetFiles f;
    std::string error;
    EXPECT_FALSE(f.open(dir(), 1, 1, &error));
    EXPECT_NE(error.find("left as it is"), std::string::npos) << error;
    EXPECT_EQ(bytes_of(file(name)), "hello");
  }
}

}  // namespace
}  // namespace quill::archive
