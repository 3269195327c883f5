// Reading one file set's data files: the key entries are checked as far
// as no earlier read proved them, the batches of the time range are found
// by binary search over arc.key when they follow each other in time, and
// only their records and entries are read.
#include "api/history_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "api/history_keys.h"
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

enum class Open { kOk, kNone, kFailed };

// Opens `path` read-only, without following a symbolic link, and checks
// its head.  kNone: missing, not a regular file, or not of this format.
Open open_file(const std::string &path, const char (&magic)[8], uint32_t record_size, DataFile *file,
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
  file->device = static_cast<uint64_t>(st.st_dev);
  file->inode = static_cast<uint64_t>(st.st_ino);
  DataFileHead head{};
  if (pread(file->fd, &head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return Open::kNone;
  if (std::memcmp(head.magic, magic, sizeof head.magic) != 0 || head.version != records::kDataFormatVersion ||
      head.record_size != record_size)
    return Open::kNone;
  file->created_us = head.created_us;
  return Open::kOk;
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

FilesetRead open_fileset(const std::string &dir, OpenedFileset *o, std::string *error) {
  DataFiles &f = o->f;
  // arc.key first: whatever it covers was written to the other two before.
  const Open key = open_file(dir + "arc.key", records::kKeyMagic, sizeof(KeyEntry), &f.key, error);
  if (key != Open::kOk) return key == Open::kNone ? FilesetRead::kDone : FilesetRead::kFailed;
  for (const Open r : {open_file(dir + "arc.dat", records::kDatMagic, sizeof(DataRecord), &f.dat, error),
                       open_file(dir + "arc.byte", records::kByteMagic, 1, &f.byte, error)})
    if (r != Open::kOk) return r == Open::kNone ? FilesetRead::kDone : FilesetRead::kFailed;
  if (!scan_key_entries(f, &o->scan)) return FilesetRead::kReused;
  o->keys = KeyEntries(f.key.fd, o->scan.n);
  return FilesetRead::kDone;
}

FilesetRead probe_fileset(OpenedFileset &o, int64_t from_us, int64_t to_us, bool *has_values) {
  *has_values = false;
  size_t k = 0;
  if (!o.keys.first_from(from_us, o.scan.ordered, &k)) return FilesetRead::kReused;
  for (KeyEntry e{}; k < o.keys.size() && !*has_values; ++k) {
    if (!o.keys.at(k, &e)) return FilesetRead::kReused;
    if (o.scan.ordered && e.min_time_us > to_us) break;
    *has_values = e.max_time_us >= from_us && e.min_time_us <= to_us;
  }
  return FilesetRead::kDone;
}

DirectRead read_in_order(OpenedFileset &o, int64_t from_us, int64_t to_us, int64_t skip, TevHistoryValue *values,
                         size_t capacity, size_t *count) {
  *count = 0;
  if (!o.scan.ordered) return DirectRead::kNotInOrder;
  std::vector<DataRecord> records(kChunkRecords);
  std::vector<uint8_t> quality(kChunkRecords);
  size_t k = 0, got = 0;
  if (!o.keys.first_from(from_us, true, &k)) return DirectRead::kReused;
  int64_t last = INT64_MIN;
  bool full = false;
  for (KeyEntry e{}; k < o.keys.size() && !full; ++k) {
    if (!o.keys.at(k, &e)) return DirectRead::kReused;
    if (e.min_time_us > to_us) break;
    o.keys.used(k, e);
    const auto inside_range = [&](const KeyEntry &b) { return b.min_time_us >= from_us && b.max_time_us <= to_us; };
    const bool inside = inside_range(e);
    // The batches after it that lie inside the range too and fit into the
    // answer join it: their records follow on, and are read at once.
    uint64_t records_in = e.count;
    const uint64_t room = std::min<uint64_t>(kChunkRecords, capacity - got);
    for (KeyEntry b{}; inside && skip == 0 && records_in <= room && k + 1 < o.keys.size(); ++k) {
      if (!o.keys.at(k + 1, &b)) return DirectRead::kReused;
      if (!inside_range(b) || records_in + b.count > room) break;
      o.keys.used(k + 1, b);
      records_in += b.count;
    }
    for (uint64_t done = 0; done < records_in;) {
      const uint64_t first = e.first_record + done;
      if (inside && skip == 0 && !full) {
        // Every value of the batch is wanted: its records go straight into
        // the answer (a record has a value's layout), their quality bytes
        // into the status field.
        const size_t take =
            static_cast<size_t>(std::min<uint64_t>({records_in - done, kChunkRecords, capacity - got}));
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
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(records_in - done, kChunkRecords));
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
  if (!o.keys.unchanged()) return DirectRead::kReused;
  *count = got;
  return DirectRead::kDone;
}

FilesetRead read_fileset(const std::string &dir, const FilesetQuery &q, ValueBuffer *out, std::string *error) {
  OpenedFileset o;
  if (const FilesetRead r = open_fileset(dir, &o, error); r != FilesetRead::kDone) return r;
  const DataFiles &f = o.f;
  KeyEntries &keys = o.keys;
  const size_t n = keys.size();
  const bool ordered = o.scan.ordered;

  // The first batch that may hold a value from from_us on.
  size_t k = 0;
  if (!keys.first_from(q.from_us, ordered, &k)) return FilesetRead::kReused;

  const size_t before = out->size();
  int64_t latest = INT64_MIN;  // the latest time found
  std::vector<DataRecord> records;
  std::vector<uint8_t> quality;
  KeyEntry e{};
  while (k < n) {
    if (!keys.at(k, &e)) return FilesetRead::kReused;
    if (ordered && e.min_time_us > q.to_us) break;
    if (ordered && out->size() - before >= q.need && e.min_time_us > latest) break;
    if (!ordered && (e.max_time_us < q.from_us || e.min_time_us > q.to_us)) {
      ++k;
      continue;
    }
    // A span of whole batches that follow on, up to kSpanRecords records
    // (a larger batch is read in pieces of that size).  whole: each of
    // them lies inside the range.
    const uint64_t first_record = e.first_record;
    const auto inside = [&](const KeyEntry &b) { return b.min_time_us >= q.from_us && b.max_time_us <= q.to_us; };
    bool whole = inside(e);
    int64_t span_latest = e.max_time_us;
    keys.used(k, e);
    size_t end = k + 1;
    uint64_t span = e.count;
    for (; end < n; ++end) {
      if (!keys.at(end, &e)) return FilesetRead::kReused;
      if (span + e.count > kSpanRecords || e.min_time_us > q.to_us || (!ordered && e.max_time_us < q.from_us))
        break;
      keys.used(end, e);
      span += e.count;
      whole = whole && inside(e);
      span_latest = std::max(span_latest, e.max_time_us);
    }
    // Batches wholly inside the range, of every point: their records are
    // read straight into *out (a record has the value's layout), and
    // their quality bytes put in the status field.
    if (whole && q.points->all()) {
      const size_t piece = static_cast<size_t>(span);
      TevHistoryValue *v = out->extend(piece);
      quality.resize(piece);
      const uint64_t first = first_record;
      static_assert(sizeof(TevHistoryValue) == sizeof(DataRecord));
      if (!read_exact(f.dat.fd, v, piece * sizeof(DataRecord),
                      static_cast<int64_t>(sizeof(DataFileHead) + first * sizeof(DataRecord))) ||
          !read_exact(f.byte.fd, quality.data(), piece, static_cast<int64_t>(sizeof(DataFileHead) + first)))
        return FilesetRead::kReused;
      for (size_t r = 0; r < piece; ++r) {
        v[r].status = quality[r];
        out->ordered(v[r].time_us);
      }
      latest = std::max(latest, span_latest);
      k = end;
      continue;
    }
    for (uint64_t done = 0; done < span;) {
      const uint64_t first = first_record + done;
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
  return keys.unchanged() ? FilesetRead::kDone : FilesetRead::kReused;
}

}  // namespace quill::api
