// status_text.cc - the names and sentences of every library status, and the
// fallback to the stores' own status tables.
#include "status_text.h"

#include <array>
#include <string_view>

#include "quillapi/status.h"
#include "store_status.h"

namespace quillctl {
namespace {

struct Entry {
  int32_t code;
  std::string_view name;
  std::string_view sentence;
};

// Every code of quillapi/status.h, in the order of that header.
constexpr std::array kLibraryStatuses{
    Entry{TEV_OK, "TEV_OK", "success"},
    Entry{TEV_E_NOT_FOUND, "TEV_E_NOT_FOUND", "no such repository, file set or database record"},
    Entry{TEV_E_EXISTS, "TEV_E_EXISTS",
          "the name is already used by another repository (deleted ones included)"},
    Entry{TEV_E_ARGUMENT, "TEV_E_ARGUMENT",
          "a name or path is too long (names: at most 15 characters reach the database; "
          "paths: at most 255 characters) or a required value is missing"},
    Entry{TEV_E_FILESET_RANGE, "TEV_E_FILESET_RANGE",
          "the file set number is above 113, the highest the database holds"},
    Entry{TEV_E_ARCHIVE_FLAG, "TEV_E_ARCHIVE_FLAG",
          "the archive could not report its shift flag or backup information"},
    Entry{TEV_E_ARCHIVE, "TEV_E_ARCHIVE",
          "the archive refused the request, or its process could not be started"},
    Entry{TEV_E_PATH_IN_USE, "TEV_E_PATH_IN_USE",
          "the path is already used by another file set of the repository"},
    Entry{TEV_E_RECORD_UNUSABLE, "TEV_E_RECORD_UNUSABLE",
          "the repository's database record could not be taken out of use; nothing was deleted"},
    Entry{TEV_E_PERMISSION, "TEV_E_PERMISSION",
          "permission denied: you lack the configuration rights in the record database "
          "(the refusal is logged as event 17)"},
    Entry{TEV_E_RECORD_CREATE, "TEV_E_RECORD_CREATE",
          "the repository's database record could not be created; the repository was removed again"},
    Entry{TEV_E_SIZE_ENCODING, "TEV_E_SIZE_ENCODING",
          "the file size cannot be represented in the store's size format"},
    Entry{TEV_E_NO_MEMORY, "TEV_E_NO_MEMORY", "out of memory while listing"},
    Entry{TEV_E_ARCHIVE_COUNT, "TEV_E_ARCHIVE_COUNT", "the archive's repository count could not be read"},
    Entry{TEV_E_PATH_NULL, "TEV_E_PATH_NULL", "a path is required"},
    Entry{TEV_E_NO_NEW_FILESET, "TEV_E_NO_NEW_FILESET", "the admin store could not make a new file set"},
    Entry{TEV_E_CAPACITY, "TEV_E_CAPACITY", "more entries than the listing has room for"},
    Entry{TEV_E_PROBE, "TEV_E_PROBE",
          "a directory could not be probed, a path template has no number, or a data file "
          "could not be opened"},
    Entry{TEV_E_MKDIR, "TEV_E_MKDIR", "a directory could not be created"},
    Entry{TEV_E_MAX_FILESETS, "TEV_E_MAX_FILESETS",
          "the repository already has the largest number of file sets the tuning allows"},
    Entry{TEV_E_NUMPTS_RANGE, "TEV_E_NUMPTS_RANGE", "the number of points is outside its tuning limits"},
    Entry{TEV_E_QUEUE_SIZE_RANGE, "TEV_E_QUEUE_SIZE_RANGE", "the queue size is outside its tuning limits"},
    Entry{TEV_E_FUTURE_RANGE, "TEV_E_FUTURE_RANGE", "the future limit is outside its tuning limits"},
    Entry{TEV_E_PAST_RANGE, "TEV_E_PAST_RANGE", "the past limit is outside its tuning limits"},
    Entry{TEV_E_FILESIZE_RANGE, "TEV_E_FILESIZE_RANGE", "the file size is outside its tuning limits"},
    Entry{TEV_E_THRESHOLD_RANGE, "TEV_E_THRESHOLD_RANGE",
          "the threshold is outside its tuning limits or is not a number"},
    Entry{TEV_E_TIMESPAN_RANGE, "TEV_E_TIMESPAN_RANGE", "the time span is outside its tuning limits"},
    Entry{TEV_E_CACHE_RANGE, "TEV_E_CACHE_RANGE", "the cache size is outside its tuning limits"},
    Entry{TEV_E_INSERT_SIZE_RANGE, "TEV_E_INSERT_SIZE_RANGE", "the insert size is outside its tuning limits"},
    Entry{TEV_E_EMPTY_FILESETS_RANGE, "TEV_E_EMPTY_FILESETS_RANGE",
          "the number of empty file sets is outside its tuning limits"},
    Entry{TEV_E_TEMPLATE_DIGITS, "TEV_E_TEMPLATE_DIGITS",
          "the number in the path template has more than 15 digits"},
    Entry{TEV_E_SHIFT_FLAG_NULL, "TEV_E_SHIFT_FLAG_NULL", "the shift flag output is missing"},
    Entry{TEV_E_FILE_SIZE, "TEV_E_FILE_SIZE", "the size of a data file could not be read"},
};

const Entry *find_library_status(int32_t status) {
  for (const Entry &e : kLibraryStatuses)
    if (e.code == status) return &e;
  return nullptr;
}

}  // namespace

bool is_library_status(int32_t status) { return find_library_status(status) != nullptr; }

StatusText describe_status(int32_t status) {
  if (const Entry *e = find_library_status(status); e != nullptr)
    return {std::string(e->name), std::string(e->sentence)};
  if (auto text = admin_store_status_text(status)) return *text;
  if (auto text = record_database_status_text(status)) return *text;
  return {"UNKNOWN", "a status no component of this system documents"};
}

std::string format_status(int32_t status) {
  StatusText t = describe_status(status);
  return std::to_string(status) + " " + t.name + ": " + t.sentence;
}

}  // namespace quillctl
