// audit_trail.h - the audit trail's entries of a journaled change.
//
// The outermost change of a thread names the implementation function that
// opened it (begin); each first stage of a repository or of the tuning
// data reads what it names from the admin store before the change writes
// it (note_before); at the commit, before the record-database plan is
// closed, what the change names is read again and one entry is appended
// per field that differs (record_changes), through the plan, so that the
// entries commit in the change's record-database transaction and a
// recovery that carries the plan out again writes them too.  Values are
// in the units of the latest exports.
#ifndef QUILL_API_AUDIT_TRAIL_H
#define QUILL_API_AUDIT_TRAIL_H

#include <cstdint>
#include <string>
#include <string_view>

namespace quill::api::audit {

// The export that opened the change (or the function, as
// __builtin_FUNCTION names it), unless an ExportScope of the thread names
// another.
void begin(std::string_view function);

// Names the export a caller entered for every change it makes through
// other exports while the scope lives (a creation from a record adds its
// file sets through the file-set exports); the outermost scope wins.
class ExportScope {
 public:
  explicit ExportScope(const char *exported);
  ~ExportScope();
  ExportScope(const ExportScope &) = delete;
  ExportScope &operator=(const ExportScope &) = delete;

 private:
  bool outermost_;
};
// Before the change's writes: reads what an intent of `kind` names.
void note_before(int32_t kind, int32_t repository_number);
// Appends the entries of every field changed since note_before.  Returns
// 0 or the record database's status (the change must then not commit).
int32_t record_changes();
// Forgets what begin and note_before took (the change was dropped).
void forget();

// A change that replaces the whole store (the reload): note_everything
// reads the tuning data and every repository, and record_everything
// appends an entry for every field that differs afterwards (a repository
// that came or went included), through the plan of the change when one is
// recorded.  Returns 0 or the record database's status.
void note_everything(std::string_view function);
int32_t record_everything();
// An archive request that may change what the stores hold of a repository
// (the archive writes a file set's start and end times when it moves to
// another): under begin(export) and note_before(VIZ_INTENT_CHANGE, n),
// once the archive acknowledged the request, record_request appends one
// entry per field that changed, in one record-database transaction of its
// own.  The caller holds the journal lock from note_before on, so that no
// other change comes in between.  Returns 0 or the record database's
// status.
int32_t record_request();
// One entry of a change of the repository `repository_number` that only
// the record database holds (the record's configured name), into the
// plan of the change open around it, named after the repository as the
// change's stage read it (note_before; read now if the change has not).
// Returns 0 or the record database's status.
int32_t record_field(int32_t repository_number, std::string_view field, const std::string &before,
                     const std::string &after);
// One entry of its own (the configuration saved), at once.
int32_t record_event(std::string_view function, std::string_view field, std::string_view after);

}  // namespace quill::api::audit

#endif  // QUILL_API_AUDIT_TRAIL_H
