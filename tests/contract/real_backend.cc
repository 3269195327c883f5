// real_backend.cc - the contract suites on the real stores, each test on a
// fresh temporary data directory.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <stdexcept>

#include "backend.h"
#include "mirtal_admin.h"
#include "ports/viravizodoze.h"
#include "support/temp_home.h"

namespace quill::contract {
namespace {

std::unique_ptr<testing::TempHome> g_home;

}  // namespace

void begin_stores() { g_home = std::make_unique<testing::TempHome>(); }

void end_stores() {
  DetachFromVIRAvizOdozeSharedMemory();
  g_home.reset();
}

void wipe_admin_store() {
  DetachFromVIRAvizOdozeSharedMemory();
  std::filesystem::remove(g_home->path() / "admin_store.mdb");
  std::filesystem::remove(g_home->path() / "admin_store.mdb-lock");
  if (AttachToVIRAvizOdozeSharedMemory() != 0) throw std::runtime_error("attach after wipe failed");
}

void set_permission_bits(int32_t bits) {
  // The creator of the database file may always grant and revoke.
  if (mirtal_revoke(getuid(), MIRTAL_PERM_ALL) != 0 || (bits != 0 && mirtal_grant(getuid(), bits) != 0))
    throw std::runtime_error("permission bits not set");
}

std::vector<std::array<int32_t, 8>> events() {
  std::vector<std::array<int32_t, 8>> out;
  mirtal_list_events(
      0, 100000,
      [](const MirtalEvent *e, void *context) {
        static_cast<std::vector<std::array<int32_t, 8>> *>(context)->push_back(
            {e->source, e->severity, e->event, e->args[0], e->args[1], e->args[2], e->args[3], e->args[4]});
        return 0;
      },
      &out);
  return out;
}

}  // namespace quill::contract
