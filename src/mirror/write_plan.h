// write_plan.h - the record-database writes of one change, as a plan.
//
// Every write of the mirror halves goes through the functions below: each
// calls the record database and, while the calling thread records a plan,
// appends the write to it when the database took it.  The plan of a change
// is stored with its intent in the admin store, and carrying it out again
// (apply_plan) repeats exactly those writes, in order.
//
// Encoding: one version byte (1), then one entry per write: an op byte
// and its arguments in host order (the plan never leaves the host):
//   1 values     record i32, count i16, tags i32[count], types i16[count],
//                value bytes (their packed size)
//   2 create     record i32, definition i32, length i16, name bytes
//   3 history    record i32 (linked to HistoryParameters)
//   4 usable     record i32        5 unusable  record i32
//   6 delete     record i32
//   7 deloccs    record i32, tag i32, count i16, occurrence i16
//   8 occurrences record i32, count i16
//   9 audit      one MirtalAuditEntry (its id and hash are assigned anew
//                when it is appended)
// The admin store seals intent and plan together with a CRC-32C.
#ifndef QUILL_MIRROR_WRITE_PLAN_H
#define QUILL_MIRROR_WRITE_PLAN_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ports/mirtal.h"

namespace quill::mirror {

// Starts recording the calling thread's writes (nested calls count).
void begin_plan();
// Stops recording at the outermost level and gives the plan (empty when no
// write was taken); inner levels give an empty plan and keep recording.
std::vector<char> end_plan();

// Carries out an encoded plan.  Returns 0, the first refused write's
// status, or kPlanUndecodable for bytes that are no plan.
inline constexpr int32_t kPlanUndecodable = -10;
int32_t apply_plan(const char *plan, size_t size);

namespace db {
void write_values(int32_t record_id, int16_t count, const int32_t *tags, const int16_t *types,
                  const void *values, int16_t *errors, int16_t *status);
void create_record(int32_t record_id, int32_t definition_id, const char *name, int16_t length, int16_t *status);
int16_t link_history_parameters(int32_t record_id);
void make_usable(int32_t record_id, int16_t *status);
void make_unusable(int32_t record_id, int16_t *status);
void delete_record(int32_t record_id, int16_t *status);
void delete_occurrences(int32_t record_id, int32_t tag, int16_t count, int16_t occurrence, int16_t *error,
                        int16_t *status);
int16_t set_occurrences(int32_t record_id, int16_t count);
// Appends an entry to the audit trail.  Returns 0 or an error.
int16_t append_audit(const MirtalAuditEntry &entry);
}  // namespace db

}  // namespace quill::mirror

#endif  // QUILL_MIRROR_WRITE_PLAN_H
