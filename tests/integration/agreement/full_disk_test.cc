// A full file system: the stores live on a small tmpfs, which a filler
// file fills up; each kind of change is then refused or applied whole, and
// once the filler is gone the record database catches up by itself.  The
// test needs the right to mount (it is skipped without it).
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "support/wide_tuning.h"

namespace {

namespace fs = std::filesystem;

class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/quill-full.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    if (mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=1m") != 0) {
      fs::remove(dir_);
      GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
    }
    mounted_ = true;
    setenv("QUILL_HOME", dir_.c_str(), 1);
    ASSERT_EQ(tev_initialize(), 0);
    TuningParameters t = quill::testing::wide_tuning();
    ASSERT_EQ(tev_set_tuning_param_V4(&t), 0);
  }
  void TearDown() override {
    if (!mounted_) return;
    (void)tev_uninitialize();
    unsetenv("QUILL_HOME");
    // The record database keeps its connection open: detach lazily.
    (void)umount2(dir_.c_str(), MNT_DETACH);
    std::error_code ignored;
    fs::remove(dir_, ignored);
  }
  // Fills the file system up to its last byte.
  void fill() {
    std::ofstream filler(dir_ / "filler", std::ios::binary);
    const std::vector<char> block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
    }
    std::ofstream small(dir_ / "filler2", std::ios::binary);
    while (small.put('x') && small.flush()) {
    }
  }
  void make_room() {
    fs::remove(dir_ / "filler");
    fs::remove(dir_ / "filler2");
  }
  static int32_t add(const char *name, int32_t *number) {
    return tev_add_repository_V4(number, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  static int32_t differences() {
    int32_t count = -1;
    EXPECT_EQ(tev_compare_stores(0, nullptr, 0, &count), 0);
    return count;
  }
  fs::path dir_;
  bool mounted_ = false;
};

TEST_F(FullDisk, ChangesAreRefusedOrAppliedWholeAndTheMirrorCatchesUp) {
  int32_t a = 0;
  ASSERT_EQ(add("alpha", &a), 0);
  fill();

  // Creation: refused with nothing of it left, or made in both stores.
  int32_t zz = 0;
  const int32_t created = add("zz", &zz);
  int16_t index = 0, number = 0;
  ASSERT_EQ(SearchVIRAvizOdozeRepositoryByName("zz", &index, &number), 0);
  if (created != 0) {
    RepositoryHeader h{};
    if (index > 0) {
      ASSERT_EQ(GetVIRAvizOdozeOneRepository(index, &h), 0);
      EXPECT_EQ(h.repository_status, REPOSITORY_NOT_IN_USE) << "a refused creation leaves no repository";
    }
    EXPECT_LE(RepositoryRecid(static_cast<uint16_t>(number)), 0) << "nor a record";
  }
  // A setter and the tuning data: 0 with the admin store changed, or a
  // refusal with nothing changed.
  const int32_t cache = 4242;
  const int32_t set = tev_set_cache(a, &cache);
  TuningParameters t{};
  ASSERT_EQ(tev_get_tuning_param_V4(&t), 0);
  t.max_insert_size += 1;
  const int32_t tuned = tev_set_tuning_param_V4(&t);

  make_room();
  // The next change, in any process, brings the record database in line.
  ASSERT_EQ(tev_uninitialize(), 0);
  ASSERT_EQ(tev_initialize(), 0);
  EXPECT_EQ(differences(), 0);
  int32_t stored = 0;
  ASSERT_EQ(tev_get_cache(a, &stored, nullptr), 0);
  if (set == 0) {
    EXPECT_EQ(stored, cache);
  }
  TuningParameters after{};
  ASSERT_EQ(tev_get_tuning_param_V4(&after), 0);
  if (tuned == 0) {
    EXPECT_EQ(after.max_insert_size, t.max_insert_size);
  }
  int32_t again = 0;
  EXPECT_EQ(add("zz", &again), created == 0 ? TEV_E_EXISTS : 0) << "the name is free after a refusal";
  EXPECT_EQ(differences(), 0);
}

}  // namespace
