// The quillbase helpers: path normalisation, string termination and the
// internal size format.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "ports/quillbase.h"

namespace {

// Runs the in-place path helper on a scratch copy and returns the result. The buffer is zeroed and
// at most 255 characters are copied, so the input is terminated whatever its length; longer input
// is cut. The helper's return value must equal the length of the string it leaves behind, which is
// checked here for each path passed through.
std::string normalised(const std::string &in) {
  char buffer[256] = {};
  std::memcpy(buffer, in.data(), in.size() < 255 ? in.size() : 255);
  int32_t n = fixHistoryFilePath(buffer, static_cast<int32_t>(std::strlen(buffer)), 1);
  EXPECT_EQ(n, static_cast<int32_t>(std::strlen(buffer))) << in;
  return buffer;
}

TEST(FixHistoryFilePath, NormalisesIntoTheStoredForm) {
  // These sit on either side of the limit: 254 characters plus a separator make 255 and still fit,
  // while 255 characters leave no room and stay as they are.
  const std::string s254(254, 'a'), s255(255, 'a');
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"/", "/"},
      {"/data/hist", "/data/hist/"},
      {"/data/hist/", "/data/hist/"},
      {"C:\\hist\\repo", "C:/hist/repo/"},
      {"\\\\server\\share\\", "/server/share/"},
      {"/data//hist///x", "/data/hist/x/"},
      {"/data\\/hist\\\\", "/data/hist/"},
      {"relative", "relative/"},
      // The trailing separator is added while it fits in 255 characters.
      {s254, s254 + "/"},
      {s255, s255},
      {s254 + "/", s254 + "/"},
  };
  // Backslashes become slashes, runs of separators collapse to one, also at the start, and a
  // missing final separator is added. An empty path stays empty and does not turn into the root.
  for (const auto &c : cases) EXPECT_EQ(normalised(c.in), c.out) << c.in;
}

TEST(FixHistoryFilePath, IsIdempotent) {
  // Paths are normalised both when stored and when read, so a second pass must leave the first
  // result alone: the last input becomes /q/ and then stays /q/.
  for (const char *p : {"/a/b", "C:\\x\\\\y", "//q//"}) {
    std::string once = normalised(p);
    EXPECT_EQ(normalised(once), once);
  }
}

TEST(FixHistoryFilePath, ReadsNoFurtherThanTheLengthGiven) {
  char buffer[256] = "/data/hist/more";
  // Ten characters cover "/data/hist". The helper must end the string there and put its separator
  // over the old text, or "/more" would survive in the buffer.
  fixHistoryFilePath(buffer, 10, 1);
  EXPECT_STREQ(buffer, "/data/hist/");
}

TEST(MakeStringTerminated, DropsTheBlankPadding) {
  const struct {
    std::string field, out;
  } cases[] = {
      {"alpha          ", "alpha"},           {"               ", ""},
      {"a b c          ", "a b c"},           {"  lead         ", "  lead"},
      {"fifteen-chars-x", "fifteen-chars-x"},
  };
  for (const auto &c : cases) {
    char buffer[16];
    std::memcpy(buffer, c.field.data(), 15);
    // The buffer is one byte longer than the field because the terminator of a full field goes to
    // index 15. For the fifteen-character case the Z must be overwritten, otherwise the string
    // runs past the array.
    buffer[15] = 'Z';  // no terminator within the field
    EXPECT_EQ(makeStringTerminated(buffer, 15), static_cast<int32_t>(c.out.size()));
    EXPECT_STREQ(buffer, c.out.c_str()) << '"' << c.field << '"';
  }
}

TEST(MakeStringTerminated, HandlesAWholePathField) {
  char buffer[256];
  // Eleven characters of path are followed by 244 blanks, so the trimming has to work back across
  // nearly the whole field.
  std::memset(buffer, ' ', 255);
  std::memcpy(buffer, "/data/hist/", 11);
  buffer[255] = 'Z';
  makeStringTerminated(buffer, 255);
  EXPECT_STREQ(buffer, "/data/hist/");
}

// The largest size the internal format represents.
constexpr int32_t kMaxDecoded = 2047 + 0xFFFFF;

TEST(FileSetSizeFormat, SmallSizesAreShiftedByTwenty) {
  // 2047 is the last size for which this works: 2047 << 20 is 0x7FF00000, while 2048 << 20 would
  // no longer fit a signed 32-bit value.
  for (int32_t v = 1; v <= 2047; ++v) ASSERT_EQ(EncodeFileSetSizeToInternalFormat(v), v << 20) << v;
}

TEST(FileSetSizeFormat, EveryRepresentableSizeRoundTripsInOrder) {
  int32_t previous = 0;
  for (int32_t v = 1; v <= kMaxDecoded; ++v) {
    int32_t e = EncodeFileSetSizeToInternalFormat(v);
    // Encodings must grow strictly with the size, so two encoded sizes can be compared without
    // decoding them. Above 2047 just 0xFFFFF values remain up to INT_MAX, one per remaining size,
    // so 2048 has to become 0x7FF00001.
    ASSERT_GT(e, previous) << v;
    ASSERT_EQ(DecodeFileSetSizeFromInternalFormat(e), v) << v;
    previous = e;
  }
}

TEST(FileSetSizeFormat, UnrepresentableSizesEncodeToZero) {
  // Zero can serve as the failure result because the sizes that do have an encoding produce
  // positive values. Callers must check for it before storing the result.
  for (int32_t v : {0, -1, -2047, INT_MIN, kMaxDecoded + 1, INT_MAX})
    EXPECT_EQ(EncodeFileSetSizeToInternalFormat(v), 0) << v;
  EXPECT_EQ(DecodeFileSetSizeFromInternalFormat(0), 0);
  EXPECT_EQ(DecodeFileSetSizeFromInternalFormat(-5), 0);
}

TEST(FileSetSizeFormat, DecodingIsMonotoneOverTheWholeFormat) {
  // Limits in the internal format decode to limits that compare the same way.
  int32_t previous = 0;
  // The 64-bit counter lets the last step go past INT_MAX without overflow and so end the loop.
  // Sampling every 4093rd value keeps the run short.
  for (int64_t e = 1; e <= INT_MAX; e += 4093) {
    int32_t d = DecodeFileSetSizeFromInternalFormat(static_cast<int32_t>(e));
    // Equality is allowed, unlike in the round trip: below 0x7FF00000 many encoded values lie
    // between two multiples of 1 << 20 and share a decoded size.
    ASSERT_GE(d, previous) << e;
    previous = d;
  }
  EXPECT_EQ(DecodeFileSetSizeFromInternalFormat(INT_MAX), kMaxDecoded);
}

}  // namespace
