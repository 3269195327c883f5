// Reading one file set's data files: the key entries are read and checked
// in one pass, the batches of the time range are found by binary search
// when they follow each other in time, and only their records are read.
#include "api/history_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ports/formats/data_files.h"

namespace quill::api {
namespace {

using records::DataFileHead;
using records::DataRecord;
using records::KeyEntry;

// Points below this are looked up in a byte mask, larger ones by search.
constexpr uint32_t kMaskPoints = 1u << 20;
// Records read with one call (about 192 KiB of arc.dat).
constexpr size_t kSpanRecords = 8192;
// Records read with one call when they go into the caller's answer.
constexpr size_t kChunkRecords = 8192;

struct File {
  int fd = -1;
  int64_t size = 0;
  File() = default;
  File(const File &) = delete;
  File &operator=(const File &) = delete;
  ~File() {
    if (fd >= 0) close(fd);
  }
};

enum class Open { kOk, kNone, kFailed };

// Opens `path` read-only, without following a symbolic link, and checks
// its head.  kNone: missing, not a regular file, or not of this format.
Open open_file(const std::string &path, const char (&magic)[8], uint32_t record_size, File *file,
               std::string *error) {
  file->fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (file->fd < 0) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return Open::kNone;
    *error = path + ": " + std::strerror(errno);
    return Open::kFailed;
  }
  struct stat st {};
  if (fstat(file->fd, &st) != 0 || !S_ISREG(st.st_mode)) return Open::kNone;
  file->size = st.st_size;
  DataFileHead head{};
  if (pread(file->fd, &head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return Open::kNone;
  if (std::memcmp(head.magic, magic, sizeof head.magic) != 0 || head.version != records::kDataFormatVersion ||
      head.record_size != record_size)
    return Open::kNone;
  return Open::kOk;
}

bool read_exact(int fd, void *data, size_t n, int64_t offset) {
  auto *p = static_cast<char *>(data);
  while (n > 0) {
    const ssize_t got = pread(fd, p, n, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
    offset += got;
  }
  return true;
}

struct Files {
  File dat, byte, key;
};

// The key entries that whole batches back: they follow on from record 0,
// none is empty or reversed, and both arc.dat and arc.byte hold their
// records.  A torn or zeroed tail (what a crash leaves) ends them.
size_t whole_entries(const std::vector<KeyEntry> &entries, const Files &f, bool *ordered) {
  const auto held = static_cast<uint64_t>(
      std::min((f.dat.size - static_cast<int64_t>(sizeof(DataFileHead))) / static_cast<int64_t>(sizeof(DataRecord)),
               f.byte.size - static_cast<int64_t>(sizeof(DataFileHead))));
  uint64_t next = 0;
  *ordered = true;
  size_t k = 0;
  for (; k < entries.size(); ++k) {
    const KeyEntry &e = entries[k];
    if (e.first_record != next || e.count == 0 || e.min_time_us > e.max_time_us || e.count > held - next) break;
    if (k > 0 && e.min_time_us < entries[k - 1].max_time_us) *ordered = false;
    next += e.count;
  }
  return k;
}

}  // namespace

PointFilter::PointFilter(const uint32_t *points, int32_t count) {
  if (points == nullptr || count <= 0) return;
  all_ = false;
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t p = points[k];
    if (p < kMaskPoints) {
      if (p >= mask_.size()) mask_.resize(p + 1, 0);
      mask_[p] = 1;
    } else {
      large_.push_back(p);
    }
  }
  if (!large_.empty()) mask_.resize(kMaskPoints, 0);
  std::sort(large_.begin(), large_.end());
}

namespace {

// A file set's files opened, and its whole key entries.
struct Opened {
  Files f;
  std::vector<KeyEntry> entries;
  size_t n = 0;          // the whole entries
  bool ordered = true;   // each batch begins where the one before ended in time
};

// kDone with no entries for a file set without data files of this format.
FilesetRead open_fileset(const std::string &dir, Opened *o, std::string *error) {
  Files &f = o->f;
  // arc.key first: whatever it covers was written to the other two before.
  const Open key = open_file(dir + "arc.key", records::kKeyMagic, sizeof(KeyEntry), &f.key, error);
  if (key != Open::kOk) return key == Open::kNone ? FilesetRead::kDone : FilesetRead::kFailed;
  const int64_t key_bytes = f.key.size - static_cast<int64_t>(sizeof(DataFileHead));
  o->entries.resize(static_cast<size_t>(std::max<int64_t>(key_bytes, 0)) / sizeof(KeyEntry));
  if (!o->entries.empty() &&
      !read_exact(f.key.fd, o->entries.data(), o->entries.size() * sizeof(KeyEntry), sizeof(DataFileHead)))
    return FilesetRead::kReused;
  for (const Open r : {open_file(dir + "arc.dat", records::kDatMagic, sizeof(DataRecord), &f.dat, error),
                       open_file(dir + "arc.byte", records::kByteMagic, 1, &f.byte, error)})
    if (r != Open::kOk) {
      o->entries.clear();
      return r == Open::kNone ? FilesetRead::kDone : FilesetRead::kFailed;
    }
  o->n = whole_entries(o->entries, f, &o->ordered);
  return FilesetRead::kDone;
}

// Whether the entries [first, k) are still those read at the start.
bool entries_unchanged(const Opened &o, size_t first, size_t k) {
  if (k <= first) return true;
  std::vector<KeyEntry> again(k - first);
  return read_exact(o.f.key.fd, again.data(), again.size() * sizeof(KeyEntry),
                    static_cast<int64_t>(sizeof(DataFileHead) + first * sizeof(KeyEntry))) &&
         std::memcmp(again.data(), o.entries.data() + first, again.size() * sizeof(KeyEntry)) == 0;
}

size_t first_batch_from(const Opened &o, int64_t from_us) {
  if (!o.ordered) return 0;
  return static_cast<size_t>(
      std::partition_point(o.entries.begin(), o.entries.begin() + static_cast<std::ptrdiff_t>(o.n),
                           [&](const KeyEntry &e) { return e.max_time_us < from_us; }) -
      o.entries.begin());
}

}  // namespace

FilesetRead probe_fileset(const std::string &dir, int64_t from_us, int64_t to_us, bool *has_values,
                          std::string *error) {
  Opened o;
  *has_values = false;
  const FilesetRead r = open_fileset(dir, &o, error);
  for (size_t k = first_batch_from(o, from_us); r == FilesetRead::kDone && k < o.n && !*has_values; ++k) {
    if (o.ordered && o.entries[k].min_time_us > to_us) break;
    *has_values = o.entries[k].max_time_us >= from_us && o.entries[k].min_time_us <= to_us;
  }
  return r;
}

DirectRead read_in_order(const std::string &dir, int64_t from_us, int64_t to_us, int64_t skip,
                         TevHistoryValue *values, size_t capacity, size_t *count, std::string *error) {
  *count = 0;
  Opened o;
  if (const FilesetRead r = open_fileset(dir, &o, error); r != FilesetRead::kDone)
    return r == FilesetRead::kReused ? DirectRead::kReused : DirectRead::kFailed;
  if (!o.ordered) return DirectRead::kNotInOrder;
  std::vector<DataRecord> records(kChunkRecords);
  std::vector<uint8_t> quality(kChunkRecords);
  const size_t first_used = first_batch_from(o, from_us);
  size_t k = first_used, got = 0;
  int64_t last = INT64_MIN;
  bool full = false;
  for (; k < o.n && !full && o.entries[k].min_time_us <= to_us; ++k) {
    const KeyEntry &e = o.entries[k];
    const bool inside = e.min_time_us >= from_us && e.max_time_us <= to_us;
    for (uint64_t done = 0; done < e.count;) {
      const uint64_t first = e.first_record + done;
      if (inside && skip == 0 && !full) {
        // Every value of the batch is wanted: its records go straight into
        // the answer (a record has a value's layout), their quality bytes
        // into the status field.
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>({e.count - done, kChunkRecords, capacity - got}));
        TevHistoryValue *v = values + got;
        if (!read_exact(o.f.dat.fd, v, take * sizeof(DataRecord),
                        static_cast<int64_t>(sizeof(DataFileHead) + first * sizeof(DataRecord))) ||
            !read_exact(o.f.byte.fd, quality.data(), take, static_cast<int64_t>(sizeof(DataFileHead) + first)))
          return DirectRead::kReused;
        for (size_t r = 0; r < take; ++r) {
          if (v[r].time_us < last) return DirectRead::kNotInOrder;
          last = v[r].time_us;
          v[r].status = quality[r];
        }
        got += take;
        full = got == capacity;
        done += take;
        continue;
      }
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(e.count - done, kChunkRecords));
      if (!read_exact(o.f.dat.fd, records.data(), piece * sizeof(DataRecord),
                      static_cast<int64_t>(sizeof(DataFileHead) + first * sizeof(DataRecord))) ||
          !read_exact(o.f.byte.fd, quality.data(), piece, static_cast<int64_t>(sizeof(DataFileHead) + first)))
        return DirectRead::kReused;
      for (size_t r = 0; r < piece; ++r) {
        const DataRecord &d = records[r];
        if (d.time_us < from_us || d.time_us > to_us) continue;
        // The rest of the batch in which the answer filled up is read only
        // to prove that none of it comes before what was handed out.
        if (d.time_us < last) return DirectRead::kNotInOrder;
        if (full) continue;
        last = d.time_us;
        if (d.time_us == from_us && skip > 0) {
          --skip;
          continue;
        }
        values[got++] = TevHistoryValue{d.time_us, d.value, d.point, quality[r]};
        full = got == capacity;
      }
      done += piece;
    }
  }
  if (!entries_unchanged(o, first_used, k)) return DirectRead::kReused;
  *count = got;
  return DirectRead::kDone;
}

FilesetRead read_fileset(const std::string &dir, const FilesetQuery &q, ValueBuffer *out, std::string *error) {
  Opened o;
  if (const FilesetRead r = open_fileset(dir, &o, error); r != FilesetRead::kDone) return r;
  const Files &f = o.f;
  const std::vector<KeyEntry> &entries = o.entries;
  const size_t n = o.n;
  const bool ordered = o.ordered;

  // The first batch that may hold a value from from_us on.
  size_t k = first_batch_from(o, q.from_us);

  const size_t before = out->size();
  int64_t latest = INT64_MIN;  // the latest time found
  std::vector<DataRecord> records;
  std::vector<uint8_t> quality;
  const size_t first_used = k;
  while (k < n) {
    if (ordered && entries[k].min_time_us > q.to_us) break;
    if (ordered && out->size() - before >= q.need && entries[k].min_time_us > latest) break;
    if (!ordered && (entries[k].max_time_us < q.from_us || entries[k].min_time_us > q.to_us)) {
      ++k;
      continue;
    }
    // A span of whole batches that follow on, up to kSpanRecords records
    // (a larger batch is read in pieces of that size).
    size_t end = k + 1;
    uint64_t span = entries[k].count;
    while (end < n && span + entries[end].count <= kSpanRecords && entries[end].min_time_us <= q.to_us &&
           (ordered || (entries[end].max_time_us >= q.from_us)))
      span += entries[end++].count;
    // Batches wholly inside the range, of every point: their records are
    // read straight into *out (a record has the value's layout), and
    // their quality bytes put in the status field.
    const bool whole = q.points->all() && entries[k].min_time_us >= q.from_us &&
                       entries[end - 1].max_time_us <= q.to_us &&
                       std::all_of(entries.begin() + static_cast<std::ptrdiff_t>(k),
                                   entries.begin() + static_cast<std::ptrdiff_t>(end), [&](const KeyEntry &e) {
                                     return e.min_time_us >= q.from_us && e.max_time_us <= q.to_us;
                                   });
    if (whole) {
      const size_t piece = static_cast<size_t>(span);
      TevHistoryValue *v = out->extend(piece);
      quality.resize(piece);
      const uint64_t first = entries[k].first_record;
      static_assert(sizeof(TevHistoryValue) == sizeof(DataRecord));
      if (!read_exact(f.dat.fd, v, piece * sizeof(DataRecord),
                      static_cast<int64_t>(sizeof(DataFileHead) + first * sizeof(DataRecord))) ||
          !read_exact(f.byte.fd, quality.data(), piece, static_cast<int64_t>(sizeof(DataFileHead) + first)))
        return FilesetRead::kReused;
      for (size_t r = 0; r < piece; ++r) {
        v[r].status = quality[r];
        out->ordered(v[r].time_us);
      }
      for (size_t e = k; e < end; ++e) latest = std::max(latest, entries[e].max_time_us);
      k = end;
      continue;
    }
    for (uint64_t done = 0; done < span;) {
      const uint64_t first = entries[k].first_record + done;
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(span - done, kSpanRecords));
      records.resize(piece);
      quality.resize(piece);
      if (!read_exact(f.dat.fd, records.data(), piece * sizeof(DataRecord),
                      static_cast<int64_t>(sizeof(DataFileHead) + first * sizeof(DataRecord))) ||
          !read_exact(f.byte.fd, quality.data(), piece, static_cast<int64_t>(sizeof(DataFileHead) + first)))
        return FilesetRead::kReused;
      for (size_t r = 0; r < piece; ++r) {
        const DataRecord &d = records[r];
        if (d.time_us < q.from_us || d.time_us > q.to_us || !q.points->wants(d.point)) continue;
        out->push_back(TevHistoryValue{d.time_us, d.value, d.point, quality[r]});
        latest = std::max(latest, d.time_us);
      }
      done += piece;
    }
    k = end;
  }
  // Read the entries used once more: a file set cut back and written anew
  // meanwhile has others (or fewer) there, and the records read may be its
  // new ones.
  return entries_unchanged(o, first_used, k) ? FilesetRead::kDone : FilesetRead::kReused;
}

}  // namespace quill::api
