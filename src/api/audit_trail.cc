/*
 * Turns a change of the admin store into audit entries by comparing two readings of the same items
 * as text. The first reading is kept in a trail that belongs to the thread, so begin, note_before
 * and the recording call of one change must run on the same thread, in that order. Recording reads
 * the store again and passes both readings to an Appender, which fills in who, when and which
 * export and appends an entry where the two texts differ. Failures to append are returned so that
 * the caller can drop the change, and recording empties the trail whether it succeeds or not.
 */
#include "api/audit_trail.h"

#include <pwd.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "api/repository_values.h"
#include "api/version_units.h"
#include "mirror/write_plan.h"
#include "ports/mirtal.h"
#include "ports/viravizodoze.h"
#include "quillapi/status.h"
#include "records/fileset_fields.h"
#include "records/repository_parameters.h"

namespace quill::api::audit {
namespace {

// What one intent names, as it was before the change.
struct Before {
  // note_before reduces this to two cases, tuning data or repository: a creation is held as
  // VIZ_INTENT_CHANGE with existed false.
  int32_t kind = 0;
  int32_t repository_number = 0;
  // False for a repository makes every earlier value read as empty text, so its fields are
  // recorded as new.
  bool existed = false;
  RepositoryHeader header{};
  std::vector<FileSetEntry> filesets;
  TuningData tuning{};
};

struct Trail {
  std::string function;
  std::vector<Before> before;
};
thread_local Trail t_trail;
thread_local const char *t_scope = nullptr;  // the outermost ExportScope's export

bool is_tuning(int32_t kind) { return kind == VIZ_INTENT_TUNING; }

// The repository of that number with its file sets; false when none.
bool read_repository(int32_t number, RepositoryHeader *h, std::vector<FileSetEntry> *filesets) {
  int16_t index = 0;
  // The number is searched as an unsigned 16-bit value, and an index of 0 or less counts as not
  // found even when the search itself succeeds.
  if (SearchVIRAvizOdozeRepositoryByNumber(static_cast<uint16_t>(number), &index) != TEV_OK || index <= 0)
    return false;
  if (GetVIRAvizOdozeOneRepository(index, h) != TEV_OK) return false;
  filesets->clear();
  if (h->fileset_count > 0) {
    filesets->resize(static_cast<size_t>(h->fileset_count));
    int16_t count = 0;
    if (GetVIRAvizOdozeAllFileSetsForOneRepository(index, h->fileset_count, filesets->data(), &count) != TEV_OK)
      count = 0;
    // The header's count only sized the buffer; the list is cut to what was delivered, so no blank
    // trailing element is compared as a file set.
    filesets->resize(static_cast<size_t>(count));
  }
  return true;
}

// Cuts the text to size - 1 characters and zeroes the rest, so the field is always terminated and
// no stale bytes reach the entry. The size must be at least 1, as size - 1 would wrap at 0.
void copy(char *to, size_t size, std::string_view from) {
  const size_t n = std::min(from.size(), size - 1);
  std::memcpy(to, from.data(), n);
  std::memset(to + n, 0, size - n);
}

std::string text(int32_t v) { return std::to_string(v); }
// %g keeps six significant digits, so 0.1f gives 0.1 and not the digits of its double form. Two
// values that agree in those digits give the same text and therefore no entry.
std::string text(float v) {
  char s[32];
  std::snprintf(s, sizeof s, "%g", static_cast<double>(v));
  return s;
}
// strnlen stops at the size, so a name that fills its array without a terminator is still read
// within bounds.
std::string text(const char *s, size_t size) { return std::string(s, strnlen(s, size)); }

// Who changes: the same for every entry of this process.
struct Who {
  int32_t uid;
  std::string user;
};
const Who &who() {
  static const Who w = [] {
    Who x{static_cast<int32_t>(getuid()), {}};
    passwd pw{}, *found = nullptr;
    char buffer[1024];
    if (getpwuid_r(getuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr) x.user = pw.pw_name;
    // Without a password entry, or when the lookup fails (for instance because the buffer is too
    // small), the uid in decimal stands in, so the user is not left blank.
    if (x.user.empty()) x.user = std::to_string(x.uid);
    return x;
  }();
  return w;
}

// The bare name of a function as std::source_location gives it.
std::string bare_name(std::string_view f) {
  // Cuts the parameter list first, then everything up to the last colon or space: "int
  // quill::api::f(int)" becomes "int quill::api::f" and then "f". A name that is already bare
  // passes unchanged.
  f = f.substr(0, f.find('('));
  if (auto at = f.find_last_of(": "); at != std::string_view::npos) f = f.substr(at + 1);
  return std::string(f);
}

// Holds the part that all entries of one item share, including one time stamp taken at
// construction, and copies it for each field that differs. It takes the export's name from the
// trail, so begin must have run before one is built.
class Appender {
 public:
  Appender(const Before &b, const RepositoryHeader &name_from) {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    base_.time_us = static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
    base_.uid = who().uid;
    base_.pid = static_cast<int32_t>(getpid());
    copy(base_.user, sizeof base_.user, who().user);
    copy(base_.program, sizeof base_.program, program_invocation_short_name);
    copy(base_.export_name, sizeof base_.export_name, bare_name(t_trail.function));
    base_.repository_number = b.repository_number;
    if (!is_tuning(b.kind)) copy(base_.repository_name, sizeof base_.repository_name, text(name_from.name, 32));
  }
  // The number and path stay in the shared part until the next call, so the repository's own
  // fields must be appended before the first file set is named.
  void fileset(int32_t number, std::string_view path) {
    base_.fileset_number = number;
    copy(base_.fileset_name, sizeof base_.fileset_name, path);
  }
  void field(std::string_view name, const std::string &was, const std::string &now) {
    // The first failed append sticks: later calls do nothing, so callers can pass all fields and
    // check status() once at the end.
    if (status_ != 0 || was == now) return;
    MirtalAuditEntry e = base_;
    copy(e.field, sizeof e.field, name);
    copy(e.before, sizeof e.before, was);
    copy(e.after, sizeof e.after, now);
    status_ = mirror::db::append_audit(e);
  }
  int32_t status() const { return status_; }

 private:
  MirtalAuditEntry base_{};
  int32_t status_ = 0;
};

// Every parameter's configured copy and, where it has one of its own, its
// copy in effect.
void repository_fields(Appender &a, const RepositoryHeader *was, const RepositoryHeader &now) {
  // With no earlier header the former value is empty text. A number that is 0 now still prints as
  // "0" and so gets an entry, while an empty name or path does not.
  auto of = [](const RepositoryHeader *h, auto member) { return h == nullptr ? std::string() : member(*h); };
  a.field("name", of(was, [](const auto &h) { return text(h.name, sizeof h.name); }), text(now.name, 32));
  a.field("status", of(was, [](const auto &h) { return text(h.repository_status); }),
          text(now.repository_status));
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    auto value = [&](const RepositoryHeader &h, auto copy_of) {
      if constexpr (std::is_same_v<typename std::decay_t<decltype(p)>::Field, PathText>)
        return text(h.*copy_of, sizeof(PathText));
      else
        return text(to_caller(p, kVersion4, h.*copy_of));
    };
    a.field(p.name, of(was, [&](const auto &h) { return value(h, p.configured); }), value(now, p.configured));
    if (p.current != p.configured)
      a.field(std::string(p.name) + " in effect", of(was, [&](const auto &h) { return value(h, p.current); }),
              value(now, p.current));
  });
}

template <class F, class I>
std::string fileset_value(const records::FileSetField<F, I> &f, F FileSetEntry::*member, const FileSetEntry &e) {
  if constexpr (std::is_same_v<F, PathText>) {
    return text(e.*member, sizeof(PathText));
  } else if constexpr (std::is_same_v<F, records::StampBytes>) {
    int64_t seconds = 0;
    // Only the stamp's first 4 bytes are taken. On a little-endian machine they fill the low half
    // of the zeroed 64-bit value, and the cast reads them as signed seconds: bytes 0A 00 00 00
    // give 10.
    std::memcpy(&seconds, e.*member, 4);
    return std::to_string(static_cast<int32_t>(seconds));
  } else {
    switch (f.kind) {
      case records::Unit::word: return text(static_cast<int32_t>(records::word_out(f, e.*member)));
      case records::Unit::size: return text(store_size_to_caller(kVersion4, static_cast<int32_t>(e.*member)));
      case records::Unit::time: return text(store_time_to_caller(kVersion4, static_cast<int32_t>(e.*member)));
      default: return text(e.*member);
    }
  }
}

void fileset_fields(Appender &a, const FileSetEntry *was, const FileSetEntry &now) {
  records::for_each_of(records::kFileSetFields, [&](const auto &f) {
    auto one = [&](std::string name, auto member) {
      a.field(name, was == nullptr ? std::string() : fileset_value(f, member, *was), fileset_value(f, member, now));
    };
    one(std::string(f.name), f.configured);
    if (f.current != f.configured) one(std::string(f.name) + " in effect", f.current);
  });
}

void tuning_fields(Appender &a, const TuningData &was, const TuningData &now) {
  a.field("max_filesets", text(was.max_filesets), text(now.max_filesets));
  a.field("bounded_fileset_count", text(was.bounded_fileset_count), text(now.bounded_fileset_count));
  records::for_each_of(records::kRepositoryParameters, [&](const auto &p) {
    if constexpr (!std::is_same_v<typename std::decay_t<decltype(p)>::Field, PathText>) {
      auto value = [&](const TuningData &t, auto member) { return text(to_caller(p, kVersion4, t.*member)); };
      // A null member pointer means that the parameter has no such limit in the tuning data; it
      // must be tested before t.*member is used.
      if (p.min != nullptr) a.field(std::string(p.name) + " minimum", value(was, p.min), value(now, p.min));
      if (p.max != nullptr) a.field(std::string(p.name) + " maximum", value(was, p.max), value(now, p.max));
      if (p.default_value != nullptr)
        a.field(std::string(p.name) + " default", value(was, p.default_value), value(now, p.default_value));
    }
  });
}

int32_t record(const Before &b) {
  if (is_tuning(b.kind)) {
    TuningData now{};
    uint32_t counter = 0;
    // A second reading that fails adds no entries and returns TEV_OK, here and for a repository
    // below, so a status other than 0 comes from the append alone.
    if (GetVIRAvizOdozeTuningDataCounted(&now, &counter) != TEV_OK) return TEV_OK;
    Appender a(b, RepositoryHeader{});
    tuning_fields(a, b.tuning, now);
    return a.status();
  }
  RepositoryHeader now{};
  std::vector<FileSetEntry> filesets;
  if (!read_repository(b.repository_number, &now, &filesets)) return TEV_OK;
  Appender a(b, now);
  repository_fields(a, b.existed ? &b.header : nullptr, now);
  // A file set removed moves the later ones down: the count shows it.
  if (b.existed) a.field("file sets", std::to_string(b.filesets.size()), std::to_string(filesets.size()));
  // File sets are compared by position, not by path. If b is removed from a, b, c, the count goes
  // from 3 to 2, position 2 shows b turning into c, and position 3 gets no entry because the loop
  // runs over the present list. A position past the old list is recorded as new.
  for (size_t k = 0; k < filesets.size(); ++k) {
    a.fileset(static_cast<int32_t>(k + 1), text(filesets[k].fs_path, sizeof(PathText)));
    fileset_fields(a, k < b.filesets.size() ? &b.filesets[k] : nullptr, filesets[k]);
  }
  return a.status();
}

}  // namespace

// Keeps the pointer, not a copy, so the name must outlive the scope. An inner scope finds t_scope
// set and leaves it alone, both here and in its destructor.
ExportScope::ExportScope(const char *exported) : outermost_(t_scope == nullptr) {
  if (outermost_) t_scope = exported;
}
ExportScope::~ExportScope() {
  if (outermost_) t_scope = nullptr;
}

// Copies the name, so the argument need not outlive the call, and clears earlier notes so that
// those of a previous change are not recorded under this one.
void begin(std::string_view function) {
  t_trail.function = t_scope != nullptr ? std::string_view(t_scope) : function;
  t_trail.before.clear();
}

void note_before(int32_t kind, int32_t repository_number) {
  const bool tuning = is_tuning(kind);
  if (!tuning && repository_number == 0) return;  // the whole store: not audited field by field
  // The first reading wins: a later stage of the same change could already see its own writes, and
  // replacing the note would hide them. Tuning data matches whatever number was passed.
  for (const Before &b : t_trail.before)
    if (is_tuning(b.kind) == tuning && (tuning || b.repository_number == repository_number)) return;
  Before b;
  uint32_t counter = 0;  // the trail's reads are its own: the counted form
  b.kind = tuning ? kind : VIZ_INTENT_CHANGE;
  b.repository_number = tuning ? 0 : repository_number;
  if (kind == VIZ_INTENT_CREATION)
    b.existed = false;  // staged once the header is in: before it, nothing
  else if (tuning)
    b.existed = GetVIRAvizOdozeTuningDataCounted(&b.tuning, &counter) == TEV_OK;
  else
    b.existed = read_repository(repository_number, &b.header, &b.filesets);
  t_trail.before.push_back(std::move(b));
}

int32_t record_changes() {
  int32_t status = TEV_OK;
  // Stops at the first failure, yet still forgets the notes, so a second call records nothing.
  for (const Before &b : t_trail.before)
    if (status = record(b); status != TEV_OK) break;
  forget();
  return status;
}

void forget() { t_trail.before.clear(); }

int32_t record_request() {
  if (int16_t s = BeginMirtalBatch(); s != TEV_OK) {
    forget();
    return s;
  }
  // The batch commits the applied sequence it read: the same, unchanged.
  uint32_t applied = 0;
  int32_t status = GetMirtalAppliedSequence(&applied);
  if (status == TEV_OK) status = record_changes();
  // record_changes has already done this, but it is skipped when the applied sequence cannot be
  // read, and the notes must go then too.
  forget();
  if (status != TEV_OK) {
    (void)EndMirtalBatch(0, 0);
    return status;
  }
  return EndMirtalBatch(1, applied);
}

namespace {
std::vector<int32_t> repository_numbers() {
  int16_t count = 0;
  (void)GetVIRAvizOdozeHeader(nullptr, nullptr, &count, nullptr, nullptr);
  // Leaves room for 16 more repositories than the header counts; the listing is bounded by this
  // size, and only the entries it reports are used.
  std::vector<RepositoryHeader> headers(static_cast<size_t>(std::max<int16_t>(count, 0)) + 16);
  int16_t listed = 0;
  if (GetVIRAvizOdozeAllRepositories(static_cast<int16_t>(headers.size()), headers.data(), &listed) != TEV_OK)
    listed = 0;
  std::vector<int32_t> numbers;
  // The mask undoes sign extension of a 16-bit number: -25536 becomes 40000, the form in which
  // notes are compared and searched.
  for (int16_t k = 0; k < listed; ++k) numbers.push_back(static_cast<int32_t>(headers[static_cast<size_t>(k)].repository_number & 0xFFFF));
  return numbers;
}
}  // namespace

void note_everything(std::string_view function) {
  begin(function);
  note_before(VIZ_INTENT_TUNING, 0);
  for (int32_t n : repository_numbers()) note_before(VIZ_INTENT_CHANGE, n);
}

int32_t record_everything() {
  // A repository that is present now but was not noted came with the change. It is added with
  // existed false, so record lists its fields as new.
  for (int32_t n : repository_numbers()) {
    bool noted = false;
    for (const Before &b : t_trail.before) noted = noted || (!is_tuning(b.kind) && b.repository_number == n);
    if (!noted) {
      Before b;
      b.kind = VIZ_INTENT_CHANGE;
      b.repository_number = n;
      t_trail.before.push_back(std::move(b));
    }
  }
  int32_t status = TEV_OK;
  for (const Before &b : t_trail.before) {
    RepositoryHeader now{};
    std::vector<FileSetEntry> filesets;
    // record would pass over a repository that can no longer be read, so its loss is written here
    // as one entry with the old name before and empty text after. The name has to come from the
    // noted header.
    if (!is_tuning(b.kind) && b.existed && !read_repository(b.repository_number, &now, &filesets)) {
      Appender a(b, b.header);  // the reload let it go
      a.field("repository", text(b.header.name, sizeof b.header.name), "");
      status = a.status();
    } else {
      status = record(b);
    }
    if (status != TEV_OK) break;
  }
  forget();
  return status;
}

int32_t record_field(int32_t repository_number, std::string_view field, const std::string &before,
                     const std::string &after) {
  // The repository as the change's stage read it gives the entry its name.
  note_before(VIZ_INTENT_CHANGE, repository_number);
  // note_before has left at most one note for this repository, and none for number 0. The note
  // stays in the trail, so a later record_changes compares the repository's other fields as well.
  for (const Before &b : t_trail.before) {
    if (is_tuning(b.kind) || b.repository_number != repository_number) continue;
    Appender a(b, b.header);
    a.field(field, before, after);
    return a.status();
  }
  return TEV_OK;  // no such repository: nothing to name
}

int32_t record_event(std::string_view function, std::string_view field, std::string_view after) {
  // This clears the thread's notes, so it must not be called between note_before and the recording
  // of another change.
  begin(function);
  Before b;
  b.kind = VIZ_INTENT_TUNING;  // no repository
  Appender a(b, RepositoryHeader{});
  // The former value is empty, so an empty `after` counts as no difference and appends nothing.
  a.field(field, "", std::string(after));
  forget();
  return a.status();
}

}  // namespace quill::api::audit
