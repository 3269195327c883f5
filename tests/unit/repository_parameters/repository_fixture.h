// repository_fixture.h - one repository in both fakes, for the repository
// suites: its admin-store header has configured and current copies that
// differ from each other, and its database record mirrors them.
#ifndef QUILL_TESTS_REPOSITORY_FIXTURE_H
#define QUILL_TESTS_REPOSITORY_FIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fakes/fakes.h"
#include "ports/formats/field_tags.h"
#include "support/expect_refused.h"

namespace quill::testing {

namespace field = records::field;
using records::tag;

class RepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    number_ = fakes::add_repository(initial_header("alpha"));
    record_ = fakes::add_repository_record("alpha", number_);
    seed_record(record_);
    fakes::clear_calls();
  }

  // Configured and current copies differ; future and past sit on either
  // side of the tenfold clamp.
  static RepositoryHeader initial_header(const char *name) {
    RepositoryHeader h{};
    std::strcpy(h.name, name);
    h.repository_status = REPOSITORY_IN_USE;
    std::strcpy(h.current_path, "/cur/alpha/");
    std::strcpy(h.path, "/cfg/alpha/");
    std::strcpy(h.current_backup_path, "/cur/alpha/backup/");
    std::strcpy(h.backup_path, "/cfg/alpha/backup/");
    h.current_numpts = 400, h.numpts = 500;
    h.current_queue_size = 550, h.queue_size = 600;
    h.filesize = 100 << 20;
    h.current_threshold = 1.25f, h.threshold = 2.5f;
    h.current_timespan = 2000, h.timespan = 3000;
    h.future = 214748365;
    h.past = 214748364;
    h.current_cache = 128, h.cache = 256;
    h.current_insert_size = 32, h.insert_size = 64;
    h.current_empty_filesets = 3, h.empty_filesets = 5;
    return h;
  }

  static void seed_record(int32_t id) {
    fakes::set_text(id, tag(field::kName), "");  // no rename pending
    fakes::set_text(id, tag(field::kPath), "/cfg/alpha/");
    fakes::set_text(id, tag(field::kCurrentPath), "/cur/alpha/");
    fakes::set_i32(id, tag(field::kNumpts), 500);
    fakes::set_i32(id, tag(field::kCurrentNumpts), 400);
    fakes::set_i32(id, tag(field::kQueueSize), 600);
    fakes::set_i32(id, tag(field::kFuture), 2147483647);
    fakes::set_i32(id, tag(field::kPast), 2147483640);
    fakes::set_i32(id, tag(field::kFilesize), 100);
    fakes::set_real(id, tag(field::kThreshold), 2.5f);
    fakes::set_i32(id, tag(field::kTimespan), 30000);
    fakes::set_i32(id, tag(field::kCache), 256);
    fakes::set_i32(id, tag(field::kInsertSize), 64);
  }

  RepositoryHeader &header() { return fakes::repository(static_cast<uint16_t>(number_))->header; }

  int32_t db_i32(uint16_t f) const { return fakes::get_i32(record_, tag(f)); }
  float db_real(uint16_t f) const { return fakes::get_real(record_, tag(f)); }
  std::string db_text(uint16_t f) const { return fakes::get_text(record_, tag(f)); }

  using Snapshot = std::map<int32_t, std::vector<uint8_t>>;
  Snapshot db_snapshot() const { return fakes::record(record_)->values; }
  // The field numbers whose stored bytes differ from `before`.
  std::set<uint16_t> db_changed(const Snapshot &before) const {
    std::set<uint16_t> changed;
    const Snapshot now = db_snapshot();
    for (const auto &[t, v] : now) {
      auto it = before.find(t);
      if (it == before.end() || it->second != v) changed.insert(records::field_of(t));
    }
    for (const auto &[t, v] : before)
      if (now.find(t) == now.end()) changed.insert(records::field_of(t));
    return changed;
  }

  // The stored header is `expected` byte for byte, but for the change
  // counter, which the store renews on every write.
  bool header_is(const RepositoryHeader &expected) {
    RepositoryHeader e = expected;
    std::memcpy(e.reserved_2, header().reserved_2, sizeof e.reserved_2);
    return std::memcmp(&header(), &e, sizeof e) == 0;
  }

  int16_t number_ = 0;
  int32_t record_ = 0;
};

}  // namespace quill::testing

#endif  // QUILL_TESTS_REPOSITORY_FIXTURE_H
