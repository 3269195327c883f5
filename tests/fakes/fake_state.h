// fake_state.h - the call log and the forced failures shared by the two
// fakes (internal to tests/fakes).
#ifndef QUILL_TESTS_FAKES_FAKE_STATE_H
#define QUILL_TESTS_FAKES_FAKE_STATE_H

#include <optional>
#include <string>
#include <vector>

#include "fakes/fakes.h"

namespace quill::fakes::detail {

// An argument of a recorded call; a null char pointer is recorded as null.
Arg arg(const char *s);
Arg arg(const char *s, size_t length);  // at most `length` characters
template <class T>
Arg arg(T v) {
  return static_cast<int64_t>(v);
}

// Records a call.
void record(const char *name, std::vector<Arg> args);

// Records a call and returns the forced status when the call is to fail.
std::optional<int32_t> enter(const char *name, std::vector<Arg> args);

// Resets the call log and forced failures.
void reset_control();

// Resets each store's model.
void reset_admin_store();
void reset_record_db();
void reset_archives();
void reset_journal();

// The audit trail follows the record database's batch (audit_log.cc).
void audit_batch_begin();
void audit_batch_rollback();
void reset_audit_log();

}  // namespace quill::fakes::detail

#endif  // QUILL_TESTS_FAKES_FAKE_STATE_H
