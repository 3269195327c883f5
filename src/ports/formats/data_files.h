// data_files.h - the layouts of a file set's data files as the archive
// writes them: arc.dat one record per value, arc.byte one quality byte per
// value, arc.key one entry per written batch.  Each file starts with the
// same 32-byte head.  The archive writes them, its check program and the
// history family read them (format in platform/tevuser/README.md).
#ifndef QUILL_PORTS_FORMATS_DATA_FILES_H
#define QUILL_PORTS_FORMATS_DATA_FILES_H

#include <cstdint>

namespace quill::records {

struct DataFileHead {
  char magic[8];  // "QUILLDAT", "QUILLBYT" or "QUILLKEY"
  uint32_t version;
  uint32_t record_size;
  uint32_t repository;  // 1-based; not compared: file sets are renumbered
  uint32_t fileset;     // 1-based; likewise
  int64_t created_us;
};
struct DataRecord {
  int64_t time_us;
  double value;
  uint32_t point;
  uint32_t reserved;
};
struct KeyEntry {
  uint64_t first_record;
  uint32_t count;
  uint32_t crc32;  // over the batch's DataRecords, then its quality bytes
  int64_t min_time_us;
  int64_t max_time_us;
};
static_assert(sizeof(DataFileHead) == 32 && sizeof(DataRecord) == 24 && sizeof(KeyEntry) == 32);

constexpr uint32_t kDataFormatVersion = 1;
constexpr char kDatMagic[8] = {'Q', 'U', 'I', 'L', 'L', 'D', 'A', 'T'};
constexpr char kByteMagic[8] = {'Q', 'U', 'I', 'L', 'L', 'B', 'Y', 'T'};
constexpr char kKeyMagic[8] = {'Q', 'U', 'I', 'L', 'L', 'K', 'E', 'Y'};

}  // namespace quill::records

#endif  // QUILL_PORTS_FORMATS_DATA_FILES_H
