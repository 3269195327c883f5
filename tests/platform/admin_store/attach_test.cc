// Attaching while other processes write: the checks an attach makes of
// the store file must never take a store that is growing for a damaged
// one, however long the attaching process is held up between them.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "store_fixture.h"

// This program's fstat comes before the C library's for the store library
// too: while `g_held_up_us` is set, every fstat returns only after that
// many microseconds, as when a loaded machine runs the process late.
std::atomic<int> g_held_up_us{0};

extern "C" __attribute__((visibility("default"))) int fstat(int fd, struct stat *st) {
  static auto real = reinterpret_cast<int (*)(int, struct stat *)>(dlsym(RTLD_NEXT, "fstat"));
  const int rc = real(fd, st);
  if (const int us = g_held_up_us.load(); us > 0) usleep(static_cast<useconds_t>(us));
  return rc;
}

namespace quill::testing {
namespace {

TEST(AdminStoreAttach, AttachingWhileAnotherProcessGrowsTheStoreNeverFails) {
  TempHome home;
  ASSERT_EQ(AttachToVIRAvizOdozeSharedMemory(), VIZ_OK);
  ASSERT_EQ(DetachFromVIRAvizOdozeSharedMemory(), VIZ_OK);
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(go[0]);
    if (AttachToVIRAvizOdozeSharedMemory() != VIZ_OK) _exit(1);
    if (write(go[1], "g", 1) != 1) _exit(2);
    // Every creation commits new pages at the end of the file.
    for (int k = 0;; ++k) {
      int16_t index = 0, number = 0;
      const std::string name = "r" + std::to_string(k % 30000);
      (void)AddVIRAvizOdozeOneRepository(name.c_str(), REPOSITORY_IN_USE, &index, &number);
    }
  }
  close(go[1]);
  char c = 0;
  ASSERT_EQ(read(go[0], &c, 1), 1);
  g_held_up_us = 2000;  // several of the writer's commits land within each hold-up
  int failed = 0, last = VIZ_OK;
  for (int round = 0; round < 20; ++round) {
    const int32_t s = AttachToVIRAvizOdozeSharedMemory();
    if (s != VIZ_OK) {
      ++failed;
      last = s;
    }
    (void)DetachFromVIRAvizOdozeSharedMemory();
  }
  g_held_up_us = 0;
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
  close(go[0]);
  EXPECT_EQ(failed, 0) << "the last refusal: " << last;
}

}  // namespace
}  // namespace quill::testing
