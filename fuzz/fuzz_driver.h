// fuzz_driver.h - what every fuzz target shares.
//
// An input is a sequence of calls of the exports on the real stores of a
// temporary home (made once per process, made anew when it has grown
// large).  The bytes choose each call and its arguments:
//  - texts of every length around their limits (15, 31, 255 characters),
//    with and without a terminator, in buffers of exactly the bytes the
//    header promises (32 for a name, 256 for a path) that end before an
//    unreadable page, so a read or write past them faults;
//  - numbers at the edges (0, -1, INT32_MIN, INT32_MAX, 16-bit edges) or
//    raw; reals NaN, infinities, denormals or raw;
//  - a null pointer wherever the header allows one;
//  - permission changes of the calling user, so that refusals happen.
// After each call the invariants hold:
//  - a refused call (non-zero status) of a modifying export leaves both
//    stores as they were (admin store records byte for byte, every row of
//    the record database but its event log);
//  - the stores agree: every repository record of the database belongs to
//    an admin-store repository of its number, and every
//    admin-store repository as created (status 3) has its record.  (A
//    restored repository, status 1, has none once its record was deleted:
//    restoring brings back only a record that still exists.  A reload of
//    the saved configuration replaces the admin store alone, so the check
//    of database records stops in a home once a reload has succeeded.
//    Names are not compared: a record keeps the name it was created with,
//    tev_set_parameters renames only the admin store's repository and
//    tev_set_name only the record's configured name.)
// A broken invariant aborts, so that libFuzzer keeps the input.
#ifndef QUILL_FUZZ_FUZZ_DRIVER_H
#define QUILL_FUZZ_FUZZ_DRIVER_H

#include <fuzzer/FuzzedDataProvider.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mirtal_admin.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/quillapi.h"
#include "support/guarded_buffer.h"
#include "support/wide_tuning.h"

namespace quill::fuzz {

// The arguments of one call, made from the input and kept alive for it.
class Args {
 public:
  explicit Args(FuzzedDataProvider &p) : p_(p) {}

  int32_t number() {
    static const int32_t kEdges[] = {0,
                                     1,
                                     -1,
                                     2,
                                     15,
                                     16,
                                     31,
                                     32,
                                     113,
                                     114,
                                     255,
                                     256,
                                     32767,
                                     32768,
                                     -32768,
                                     -32769,
                                     65535,
                                     65536,
                                     100000,
                                     214748365,
                                     INT32_MAX,
                                     INT32_MIN,
                                     INT32_MAX - 1,
                                     INT32_MIN + 1};
    if (p_.ConsumeBool()) return kEdges[p_.ConsumeIntegralInRange<size_t>(0, std::size(kEdges) - 1)];
    return p_.ConsumeIntegral<int32_t>();
  }
  float real() {
    static const float kEdges[] = {0.0f,
                                   -0.0f,
                                   1.5f,
                                   std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::denorm_min(),
                                   std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::lowest()};
    if (p_.ConsumeBool()) return kEdges[p_.ConsumeIntegralInRange<size_t>(0, std::size(kEdges) - 1)];
    const uint32_t bits = p_.ConsumeIntegral<uint32_t>();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // A repository number: mostly one that may exist.
  int32_t repository() { return p_.ConsumeBool() ? p_.ConsumeIntegralInRange<int32_t>(0, 6) : number(); }

  int32_t *int_ptr() {
    if (p_.ConsumeIntegralInRange<int>(0, 3) == 0) return nullptr;
    ints_.push_back(number());
    return &ints_.back();
  }
  float *real_ptr() {
    if (p_.ConsumeIntegralInRange<int>(0, 3) == 0) return nullptr;
    reals_.push_back(real());
    return &reals_.back();
  }
  // An output: null or room for one value.
  int32_t *int_out() { return p_.ConsumeBool() ? nullptr : (ints_.push_back(0), &ints_.back()); }
  float *real_out() { return p_.ConsumeBool() ? nullptr : (reals_.push_back(0), &reals_.back()); }

  // A caller text in a buffer of exactly `promised` bytes: a length around
  // the limits, filled from the input, terminated or not.
  char *text(size_t promised, bool may_be_null = true) {
    if (may_be_null && p_.ConsumeIntegralInRange<int>(0, 7) == 0) return nullptr;
    static const size_t kLengths[] = {0, 1, 14, 15, 16, 30, 31, 32, 254, 255, 256};
    size_t length = p_.ConsumeBool() ? kLengths[p_.ConsumeIntegralInRange<size_t>(0, std::size(kLengths) - 1)]
                                     : p_.ConsumeIntegralInRange<size_t>(0, promised);
    if (length > promised) length = promised;
    texts_.push_back(std::make_unique<testing::GuardedBuffer>(promised, 'x'));
    char *buffer = texts_.back()->data();
    const std::string bytes = p_.ConsumeBytesAsString(length);
    std::memcpy(buffer, bytes.data(), bytes.size());
    if (p_.ConsumeBool() && length < promised) buffer[length] = '\0';  // else unterminated up to the end
    return buffer;
  }
  // An output text buffer of exactly `size` bytes, or null.
  char *text_out(size_t size) {
    if (p_.ConsumeIntegralInRange<int>(0, 7) == 0) return nullptr;
    texts_.push_back(std::make_unique<testing::GuardedBuffer>(size, '?'));
    return texts_.back()->data();
  }
  TuningParameters tuning() {
    TuningParameters t = testing::wide_tuning();
    if (p_.ConsumeBool()) {
      const std::string bytes = p_.ConsumeBytesAsString(sizeof t);
      std::memcpy(&t, bytes.data(), bytes.size());
    } else {
      auto *words = reinterpret_cast<unsigned char *>(&t);
      for (int k = p_.ConsumeIntegralInRange<int>(0, 4); k > 0; --k) {
        const size_t at = p_.ConsumeIntegralInRange<size_t>(0, sizeof t / 4 - 1) * 4;
        const int32_t v = number();
        std::memcpy(words + at, &v, sizeof v);
      }
    }
    return t;
  }
  FuzzedDataProvider &provider() { return p_; }

 private:
  FuzzedDataProvider &p_;
  std::deque<int32_t> ints_;
  std::deque<float> reals_;
  std::vector<std::unique_ptr<testing::GuardedBuffer>> texts_;
};

// One kind of call.  `modifies`: a refused call must change nothing.
// `may_undo`: a creation whose database half failed removes what it had
// added to the admin store, which leaves a free header behind (by
// contract); its refusals are not compared.  `replaces_admin_store`: a
// successful call replaces the admin store's content without the database.
struct Op {
  const char *name;
  bool modifies;
  std::function<int32_t(Args &)> call;
  bool may_undo = false;
  bool replaces_admin_store = false;
};

[[noreturn]] inline void broken(const char *op, int32_t status, const char *what) {
  std::fprintf(stderr, "invariant broken after %s (status %d): %s\n", op, status, what);
  std::abort();
}

// Every admin-store record, for "nothing changed".
inline std::string admin_image() {
  std::string out;
  TuningData t;
  if (GetVIRAvizOdozeTuningData(&t) == 0) out.append(reinterpret_cast<const char *>(&t), sizeof t);
  int16_t count = 0;
  GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr);
  for (int16_t i = 1; i <= count; ++i) {
    RepositoryHeader h;
    if (GetVIRAvizOdozeOneRepository(i, &h) != 0) continue;
    out.append(reinterpret_cast<const char *>(&h), sizeof h);
    std::vector<FileSetEntry> sets(static_cast<size_t>(h.fileset_count > 0 ? h.fileset_count : 0));
    int16_t n = 0;
    if (!sets.empty() && GetVIRAvizOdozeAllFileSetsForOneRepository(i, static_cast<int16_t>(sets.size()),
                                                                    sets.data(), &n) == 0)
      out.append(reinterpret_cast<const char *>(sets.data()), sets.size() * sizeof(FileSetEntry));
  }
  return out;
}

class Driver {
 public:
  // QUILL_FUZZ_TRACE set: every call and its status go to stderr (to
  // read what an input does: target -runs=1 input).
  explicit Driver(std::vector<Op> ops)
      : ops_(std::move(ops)), trace_(std::getenv("QUILL_FUZZ_TRACE") != nullptr) {
    make_home();
  }
  ~Driver() {
    tev_uninitialize();
    sqlite3_close(reader_);
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  void run(const uint8_t *data, size_t size) {
    FuzzedDataProvider p(data, size);
    if (repository_count() > 48) make_home();
    grant_all();
    for (int step = 0; step < 24 && p.remaining_bytes() > 0; ++step) {
      switch (p.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
          mirtal_revoke(static_cast<uint32_t>(getuid()), p.ConsumeBool() ? MIRTAL_PERM_ALL : 0x80);
          continue;
        case 1: grant_all(); continue;
        default: break;
      }
      const Op &op = ops_[p.ConsumeIntegralInRange<size_t>(0, ops_.size() - 1)];
      Args args(p);
      // A change left unfinished by an earlier call is finished by the next
      // change, refused or not: only with nothing pending must a refused
      // call leave both stores as they were.
      const bool pending = intents_pending();
      const std::string admin_before = op.modifies ? admin_image() : std::string();
      const std::string db_before = op.modifies ? record_db_content() : std::string();
      const int32_t status = op.call(args);
      if (trace_) std::fprintf(stderr, "%s: %d\n", op.name, status);
      if (op.modifies && status != 0 && !op.may_undo && !pending) {
        if (admin_image() != admin_before) broken(op.name, status, "a refused call changed the admin store");
        if (record_db_content() != db_before)
          broken(op.name, status, "a refused call changed the record database");
      }
      if (op.replaces_admin_store && status == 0) records_follow_ = false;
      check_agreement(op.name, status);
    }
  }

 private:
  // Every bit for the calling user, written only when some are missing.
  static void grant_all() {
    int32_t unused = 0, bits = 0;
    GETDBPERMIS(0, &unused, &bits, &unused);
    if (bits != MIRTAL_PERM_ALL) mirtal_grant(static_cast<uint32_t>(getuid()), MIRTAL_PERM_ALL);
  }

  static bool intents_pending() {
    int16_t count = 0;
    GetVIRAvizOdozeIntents(0, nullptr, &count);
    return count > 0;
  }

  static int16_t repository_count() {
    int16_t count = 0;
    GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr);
    return count;
  }

  void check_agreement(const char *op, int32_t status) {
    const int16_t count = repository_count();
    for (int16_t i = 1; i <= count; ++i) {
      RepositoryHeader h;
      if (GetVIRAvizOdozeOneRepository(i, &h) != 0) continue;
      if (h.repository_status == 3 && RepositoryRecid(static_cast<uint16_t>(h.repository_number)) <= 0)
        broken(op, status, "a created repository of the admin store has no database record");
    }
    if (!records_follow_ || reader_ == nullptr) return;
    {
      sqlite3_stmt *q = nullptr;
      sqlite3_prepare_v2(reader_,
                         "SELECT r.id, v.value FROM records r JOIN field_values v ON v.record_id = r.id "
                         "AND v.field = 29785 AND v.occurrence = 0 WHERE r.definition_id = 1",
                         -1, &q, nullptr);
      while (q != nullptr && sqlite3_step(q) == SQLITE_ROW) {
        int16_t index = 0;
        RepositoryHeader h;
        if (SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(sqlite3_column_int(q, 1)), &index) !=
                0 ||
            index <= 0 || GetVIRAvizOdozeOneRepository(index, &h) != 0) {
          broken(op, status,
                 "a repository record of the database has no admin-store repository of its number");
        }
      }
      sqlite3_finalize(q);
    }
  }

  // Every row of the record database but its event log, through the
  // driver's own read-only connection (made once per home: opening one per
  // call would cost more than the call).
  std::string record_db_content() {
    std::string out;
    if (reader_ == nullptr) return out;
    sqlite3_stmt *list = nullptr;
    sqlite3_prepare_v2(reader_,
                       "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT IN "
                       "('events', 'sqlite_sequence') ORDER BY name",
                       -1, &list, nullptr);
    std::vector<std::string> tables;
    while (list != nullptr && sqlite3_step(list) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string &table : tables) {
      sqlite3_stmt *q = nullptr;
      sqlite3_prepare_v2(reader_, ("SELECT * FROM \"" + table + "\"").c_str(), -1, &q, nullptr);
      out += "[" + table + "]";
      while (q != nullptr && sqlite3_step(q) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(q); ++c) {
          const auto *b = static_cast<const char *>(sqlite3_column_blob(q, c));
          out.append(b != nullptr ? b : "", static_cast<size_t>(sqlite3_column_bytes(q, c))).push_back('|');
        }
      sqlite3_finalize(q);
    }
    return out;
  }

  void make_home() {
    tev_uninitialize();
    sqlite3_close(reader_);
    reader_ = nullptr;
    if (!home_.empty()) std::filesystem::remove_all(home_);
    records_follow_ = true;
    // A memory file system where there is one: the stores' syncs cost
    // nothing there.
    std::string pattern = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
    pattern += "/quill-fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    home_ = pattern;
    setenv("QUILL_HOME", pattern.c_str(), 1);
    load_from_file(0);  // the record database follows the new home
    if (tev_initialize() != 0) std::abort();
    const TuningParameters t = testing::wide_tuning();
    if (tev_set_tuning_param_V4(&t) != 0) std::abort();
    for (const char *name : {"alpha", "beta"}) {
      char path[256];
      std::snprintf(path, sizeof path, "/data/%s", name);
      int32_t number = 0;
      if (tev_add_repository_V4(&number, name, path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        std::abort();
    }
    if (tev_save_configuration() != 0) std::abort();
    if (sqlite3_open_v2((home_ / "mirtal.db").c_str(), &reader_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
      std::abort();
  }

  std::vector<Op> ops_;
  bool trace_;
  std::filesystem::path home_;
  bool records_follow_ = true;  // no reload since the home was made
  sqlite3 *reader_ = nullptr;
};

}  // namespace quill::fuzz

#endif  // QUILL_FUZZ_FUZZ_DRIVER_H
