/*
 * Finds the occurrence of a repository's record that has a given path or is empty, and writes an
 * occurrence, growing the repeat area when it is too short. find_repeat_area supplies the record
 * id and count that search_occurrences and place_occurrence work on; the find and append entry
 * points do that lookup and delegate. A caller with several steps can look up the area once, but
 * its count is a snapshot that placing an occurrence does not update.
 */
#include "mirror/fileset_occurrences.h"
#include "mirror/write_plan.h"

#include <cstring>
#include <vector>

#include "ports/mirtal.h"
#include "ports/quillbase.h"
#include "records/status_codes.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/limits.h"
#include "ports/formats/packing.h"
#include "records/units.h"

namespace quill::mirror {
namespace {

namespace f = records::field;
namespace t = records::type;

constexpr size_t kPathWidth = static_cast<size_t>(t::kText);
constexpr int16_t kEmptyOccurrence = 0;

// The three fields of one occurrence the search reads, and where they lie
// in the packed buffer of several occurrences read in one call.
constexpr int16_t kTripleTypes[3] = {t::kInt16, t::kText, t::kText};
// One block has the status at 0, the first path at 2 to 256, a padding byte, and the second path
// at 258 to 512. The 513 bytes are rounded up to 514 so that the next block's 16-bit status starts
// at an even offset.
constexpr size_t kTripleSize = records::align_up(records::packed_size(kTripleTypes, 3), 2);
static_assert(kTripleSize == 514);

struct Candidate {
  int16_t occurrence;
  int16_t record_status;
  char fs_path[kPathWidth + 1];
  char current_fs_path[kPathWidth + 1];
};

// A character field of the buffer as a C string without its padding.
void terminated(const unsigned char *field, char (&out)[kPathWidth + 1]) {
  std::memcpy(out, field, kPathWidth);
  out[kPathWidth] = '\0';
  makeStringTerminated(out, static_cast<int32_t>(kPathWidth));
}

// Reads record status and both paths of occurrences 1..n but `exclude`.
int16_t read_candidates(int32_t record, int16_t n, int16_t exclude, std::vector<Candidate> *out) {
  std::vector<int32_t> tags;
  std::vector<int16_t> types;
  std::vector<int16_t> numbers;
  // For n 3 and exclude 2 this collects occurrences 1 and 3: six tags and a buffer of 1028 bytes.
  // As k starts at 1, exclude 0 drops nothing. numbers records which occurrence each block belongs
  // to, since a skipped one shifts the later blocks.
  for (int16_t k = 1; k <= n; ++k) {
    if (k == exclude) continue;
    const auto occ = static_cast<uint16_t>(k);
    tags.insert(tags.end(), {records::tag(f::kFsRecordStatus, occ), records::tag(f::kFsPath, occ),
                             records::tag(f::kCurrentFsPath, occ)});
    types.insert(types.end(), std::begin(kTripleTypes), std::end(kTripleTypes));
    numbers.push_back(k);
  }
  if (numbers.empty()) return TEV_OK;
  std::vector<unsigned char> buffer(numbers.size() * kTripleSize);
  std::vector<int16_t> errors(tags.size());
  // Starts as a failure, so a call that leaves it unset does not pass for success.
  int16_t status = TEV_E_NOT_FOUND;
  RDBVALS(record, static_cast<int16_t>(tags.size()), tags.data(), types.data(), buffer.data(), errors.data(),
          &status);
  if (status != TEV_OK) return status;
  out->resize(numbers.size());
  for (size_t i = 0; i < numbers.size(); ++i) {
    const unsigned char *at = buffer.data() + i * kTripleSize;
    Candidate &c = (*out)[i];
    c.occurrence = numbers[i];
    std::memcpy(&c.record_status, at, sizeof c.record_status);
    terminated(at + 2, c.fs_path);
    terminated(at + 2 + kPathWidth + 1, c.current_fs_path);
  }
  return TEV_OK;
}

static_assert(records::pack_offsets(kTripleTypes, 3, nullptr) == 2 + 256 + 255);

}  // namespace

int32_t find_repeat_area(int32_t repository, RepeatArea *area) {
  area->record = RepositoryRecid(units::repository_key(repository));
  if (area->record <= 0) return TEV_E_NOT_FOUND;
  return getNumFilesets(area->record, &area->count);
}

int32_t search_occurrences(const RepeatArea &area, int16_t exclude, const char *path, int16_t *occurrence) {
  if (occurrence == nullptr || path == nullptr) return TEV_E_NOT_FOUND;
  *occurrence = 0;
  if (area.count <= 0) return TEV_OK;
  std::vector<Candidate> candidates;
  if (int16_t status = read_candidates(area.record, area.count, exclude, &candidates); status != TEV_OK)
    return status;

  int16_t empty = 0;
  // Example with exclude 0: occurrence 1 is in use with /a, 2 is empty but still has /b, 3 is
  // empty with /c. Searching /c gives 3, since a matching path outranks the lowest empty
  // occurrence; /d gives 2; /a is refused.
  for (const Candidate &c : candidates) {
    const bool same = std::strcmp(path, c.fs_path) == 0 || std::strcmp(path, c.current_fs_path) == 0;
    if (same) {
      if (c.record_status != kEmptyOccurrence) return TEV_E_PATH_IN_USE;
      if (exclude == 0) {
        *occurrence = c.occurrence;
        return TEV_OK;
      }
      // A match in an empty occurrence is no conflict here, but a later one in use may still
      // refuse the path.
      continue;
    }
    if (c.record_status == kEmptyOccurrence && empty == 0) empty = c.occurrence;
  }
  *occurrence = exclude == 0 ? empty : int16_t{0};
  return TEV_OK;
}

int32_t find_fileset_occurrence(int32_t repository, int16_t exclude, const char *path, int16_t *occurrence) {
  if (occurrence == nullptr || path == nullptr) return TEV_E_NOT_FOUND;
  *occurrence = 0;
  RepeatArea area;
  if (int32_t status = find_repeat_area(repository, &area); status != TEV_OK) return status;
  return search_occurrences(area, exclude, path, occurrence);
}

int32_t place_occurrence(const RepeatArea &area, int16_t fileset, const OccurrenceValues *values) {
  if (values == nullptr || values->path == nullptr || fileset < 1) return TEV_E_NOT_FOUND;
  if (strnlen(values->path, records::kPathField) >= static_cast<size_t>(records::kPathField))
    return TEV_E_ARGUMENT;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  // With count 3 and fileset 5 the area grows to 5, occurrence 4 stays empty and 5 is written; if
  // that write fails, the count goes back to 3. With fileset 2 the existing occurrence is
  // overwritten and the count left alone.
  const bool extended = area.count < fileset;
  if (extended) {
    if (int16_t status = db::set_occurrences(area.record, fileset); status != TEV_OK) return status;
  }
  const int32_t status = write_occurrence_of_record(area.record, fileset, values);
  // The status of the shrink is dropped so that the caller learns why the write failed.
  if (status != TEV_OK && extended) (void)db::set_occurrences(area.record, area.count);
  return status;
}

int32_t append_fileset_occurrence(int32_t repository, int16_t fileset, const OccurrenceValues *values) {
  // Checked before the lookup, so bad arguments are reported even for a repository without a
  // record. place_occurrence repeats the checks for callers that bring their own area.
  if (values == nullptr || values->path == nullptr || fileset < 1) return TEV_E_NOT_FOUND;
  if (strnlen(values->path, records::kPathField) >= static_cast<size_t>(records::kPathField))
    return TEV_E_ARGUMENT;
  if (fileset > records::kMaxFilesetOccurrence) return TEV_E_FILESET_RANGE;
  RepeatArea area;
  if (int32_t status = find_repeat_area(repository, &area); status != TEV_OK) return status;
  return place_occurrence(area, fileset, values);
}

}  // namespace quill::mirror
