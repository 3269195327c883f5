#include "data_files.h"
#include "safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace quill::archive {
namespace {

constexpr const char *kDatName = "arc.dat";
constexpr const char *kByteName = "arc.byte";
constexpr const char *kKeyName = "arc.key";
using records::kByteMagic;
using records::kDatMagic;
using records::kKeyMagic;
constexpr off_t kHead = sizeof(FileHead);

// Eight tables for CRC-32 eight bytes at a time ("slicing by 8"): table
// k gives the CRC of a byte followed by k zero bytes.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

CrcTables make_crc_tables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  // Table k extends table k - 1 by one more zero byte, so for each i the tables must be filled in
  // rising k.
  for (uint32_t i = 0; i < 256; ++i)
    for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

int64_t wall_us() {
  timeval tv{};
  gettimeofday(&tv, nullptr);
  return static_cast<int64_t>(tv.tv_sec) * 1000000 + tv.tv_usec;
}

off_t file_size(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 ? st.st_size : -1;
}

// Loops because pwrite may take only part of the data. An interrupted call is repeated; a return
// of 0 counts as failure.
bool write_at(int fd, const void *data, size_t n, off_t at) {
  const auto *p = static_cast<const char *>(data);
  while (n > 0) {
    const ssize_t put = pwrite(fd, p, n, at);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    p += put;
    at += put;
    n -= static_cast<size_t>(put);
  }
  return true;
}

bool read_at(int fd, void *data, size_t n, off_t at) {
  auto *p = static_cast<char *>(data);
  while (n > 0) {
    const ssize_t got = pread(fd, p, n, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    at += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// Opens one file; a new (empty) file gets its head.  Checks the head of
// an existing one.
int open_file(const std::string &path, const char (&magic)[8], uint32_t record_size, uint32_t repository,
              uint32_t fileset, std::string *error) {
  // Never through a link in the last component: another user could point
  // it at any file the archive may write.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
  if (fd < 0) {
    *error = path + ": " + (errno == ELOOP ? "a symbolic link, not followed" : std::strerror(errno));
    return -1;
  }
  FileHead head{};
  // Only an empty file is taken as new: a shorter file than a head is
  // someone else's and left as it is.
  if (file_size(fd) == 0) {
    std::memcpy(head.magic, magic, sizeof head.magic);
    head.version = kFormatVersion;
    head.record_size = record_size;
    head.repository = repository;
    head.fileset = fileset;
    head.created_us = wall_us();
    if (ftruncate(fd, 0) != 0 || !write_at(fd, &head, sizeof head, 0)) {
      *error = path + ": cannot write the file head";
      ::close(fd);
      return -1;
    }
    return fd;
  }
  if (file_size(fd) < kHead || !read_at(fd, &head, sizeof head, 0) ||
      std::memcmp(head.magic, magic, sizeof head.magic) != 0 || head.version != kFormatVersion ||
      head.record_size != record_size) {
    *error = path + ": not a data file of this format (left as it is)";
    ::close(fd);
    return -1;
  }
  return fd;
}

#if defined(__x86_64__)
bool carryless_multiply_available() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
}

#define QUILL_CRC_TARGET __attribute__((target("pclmul,sse4.1")))

QUILL_CRC_TARGET inline __m128i load(const uint8_t *at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// Folds x forward by the distance the constants k stand for and adds next.
QUILL_CRC_TARGET inline __m128i fold(__m128i x, __m128i next, __m128i k) {
  const __m128i low = _mm_clmulepi64_si128(x, k, 0x00), high = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

// CRC-32 of n bytes (n at least 64, a multiple of 16) by folding 64 bytes
// at a time with carry-less multiplication, then reducing to 32 bits
// (Barrett).  `crc` and the result are in the inverted form the table
// loop works on.  The constants are x^k mod P for the folding distances,
// bit-reflected, and P with its Barrett quotient.
QUILL_CRC_TARGET uint32_t crc32_folded(uint32_t crc, const uint8_t *p, size_t n) {
  alignas(16) static const uint64_t k1k2[] = {0x0154442bd4, 0x01c6e41596};
  alignas(16) static const uint64_t k3k4[] = {0x01751997d0, 0x00ccaa009e};
  alignas(16) static const uint64_t k5k0[] = {0x0163cd6124, 0x0000000000};
  alignas(16) static const uint64_t poly[] = {0x01db710641, 0x01f7011641};
  __m128i x1 = load(p), x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i k = _mm_load_si128(reinterpret_cast<const __m128i *>(k1k2));
  p += 64;
  n -= 64;

  for (; n >= 64; p += 64, n -= 64) {
    x1 = fold(x1, load(p), k);
    x2 = fold(x2, load(p + 16), k);
    x3 = fold(x3, load(p + 32), k);
    x4 = fold(x4, load(p + 48), k);
  }
  k = _mm_load_si128(reinterpret_cast<const __m128i *>(k3k4));
  x1 = fold(x1, x2, k);
  x1 = fold(x1, x3, k);
  x1 = fold(x1, x4, k);
  for (; n >= 16; p += 16, n -= 16) x1 = fold(x1, load(p), k);
  // 128 bits to 64, then Barrett reduction to 32.
  const __m128i mask = _mm_setr_epi32(~0, 0, ~0, 0);
  x2 = _mm_clmulepi64_si128(x1, k, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  k = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(k5k0));
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x00), x2);
  k = _mm_load_si128(reinterpret_cast<const __m128i *>(poly));
  x2 = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, mask), k, 0x10), mask);
  x2 = _mm_clmulepi64_si128(x2, k, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}
#endif

}  // namespace

uint32_t crc32(uint32_t crc, const void *data, size_t n) {
  static const CrcTables t = make_crc_tables();
  const auto *p = static_cast<const uint8_t *>(data);
  crc = ~crc;
#if defined(__x86_64__)
  static const bool folding = carryless_multiply_available();
  if (folding && n >= 64) {
    const size_t blocks = n & ~size_t{15};
    crc = crc32_folded(crc, p, blocks);
    p += blocks;
    n -= blocks;
  }
#endif
  for (; n >= 8; n -= 8, p += 8) {
    uint32_t low = 0, high = 0;
    std::memcpy(&low, p, 4);
    std::memcpy(&high, p + 4, 4);
    low ^= crc;
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
  }
  for (; n > 0; --n, ++p) crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

FilesetFiles::~FilesetFiles() { close(); }

void FilesetFiles::close() {
  for (int *fd : {&dat_, &byte_, &key_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

bool FilesetFiles::open(const std::string &dir, uint32_t repository, uint32_t fileset, std::string *error) {
  close();
  dir_ = dir;
  repository_ = repository;
  fileset_ = fileset;
  if (std::string link; os::foreign_link_on_path(dir, &link)) {
    *error = dir + ": reached through " + link + ", a symbolic link of another user; not mounted";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
  dat_ = open_file(base + kDatName, kDatMagic, sizeof(DatRecord), repository, fileset, error);
  if (dat_ >= 0) byte_ = open_file(base + kByteName, kByteMagic, 1, repository, fileset, error);
  if (byte_ >= 0) key_ = open_file(base + kKeyName, kKeyMagic, sizeof(KeyEntry), repository, fileset, error);
  if (key_ < 0 || !recover(error)) {
    close();
    return false;
  }
  return true;
}

// The entries that follow on from record 0, each with its values present
// in arc.dat and arc.byte: how many from the first.
int64_t FilesetFiles::entries_that_follow_on(const std::vector<KeyEntry> &keys, int64_t dat_records,
                                             int64_t byte_records) {
  uint64_t next = 0;
  int64_t k = 0;
  for (; k < static_cast<int64_t>(keys.size()); ++k) {
    const KeyEntry &e = keys[static_cast<size_t>(k)];
    if (e.count == 0 || e.first_record != next || e.min_time_us > e.max_time_us ||
        next + e.count > static_cast<uint64_t>(std::min(dat_records, byte_records)))
      break;
    next += e.count;
  }
  return k;
}

// Whether the batch of `e` is whole: its values and quality bytes match
// its checksum and its times lie within its range.
bool FilesetFiles::batch_checks_out(const KeyEntry &e) const {
  std::vector<DatRecord> dat(e.count);
  std::vector<uint8_t> quality(e.count);
  const auto first = static_cast<off_t>(e.first_record);
  if (!read_at(dat_, dat.data(), dat.size() * sizeof(DatRecord), kHead + first * off_t{sizeof(DatRecord)}) ||
      !read_at(byte_, quality.data(), quality.size(), kHead + first))
    return false;
  if (crc32(crc32(0, dat.data(), dat.size() * sizeof(DatRecord)), quality.data(), quality.size()) != e.crc32)
    return false;
  return std::all_of(dat.begin(), dat.end(), [&](const DatRecord &r) {
    return r.time_us >= e.min_time_us && r.time_us <= e.max_time_us;
  });
}

// arc.key is written last, so what a whole key entry covers was written
// before it.  A crash can leave anything after the last whole batch: a
// partial or zeroed entry, a batch without its entry, records or quality
// bytes cut short.  The files are cut back to the last entry that follows
// on from the ones before it and whose batch checks out; nothing that
// entry or the ones before it cover is lost.
bool FilesetFiles::recover(std::string *error) {
  recovery_.clear();
  const off_t key_size = file_size(key_), dat_size = file_size(dat_), byte_size = file_size(byte_);
  if (key_size < kHead || dat_size < kHead || byte_size < kHead) {
    *error = dir_ + ": the data files cannot be measured";
    return false;
  }
  std::vector<KeyEntry> keys(static_cast<size_t>((key_size - kHead) / off_t{sizeof(KeyEntry)}));
  if (!keys.empty() && !read_at(key_, keys.data(), keys.size() * sizeof(KeyEntry), kHead)) {
    *error = dir_ + ": arc.key cannot be read";
    return false;
  }
  const int64_t dat_records = (dat_size - kHead) / off_t{sizeof(DatRecord)};
  const int64_t byte_records = byte_size - kHead;
  int64_t good = entries_that_follow_on(keys, dat_records, byte_records);
  while (good > 0 && !batch_checks_out(keys[static_cast<size_t>(good - 1)])) --good;
  keys_ = good;
  records_ = 0;
  first_time_ = last_time_ = 0;
  for (int64_t k = 0; k < good; ++k) {
    const KeyEntry &e = keys[static_cast<size_t>(k)];
    first_time_ = k == 0 ? e.min_time_us : std::min(first_time_, e.min_time_us);
    last_time_ = k == 0 ? e.max_time_us : std::max(last_time_, e.max_time_us);
    records_ += e.count;
  }
  const off_t key_keep = kHead + keys_ * off_t{sizeof(KeyEntry)};
  const off_t dat_keep = kHead + records_ * off_t{sizeof(DatRecord)};
  const off_t byte_keep = kHead + records_;
  if (key_size == key_keep && dat_size == dat_keep && byte_size == byte_keep) return true;
  if (ftruncate(key_, key_keep) != 0 || ftruncate(dat_, dat_keep) != 0 || ftruncate(byte_, byte_keep) != 0 ||
      !sync()) {
    *error = dir_ + ": the data files cannot be cut back to their last whole batch";
    return false;
  }
  recovery_ = "kept " + std::to_string(keys_) + " batches (" + std::to_string(records_) +
              " values); cut after them " + std::to_string(key_size - key_keep) + " bytes of arc.key (" +
              std::to_string(static_cast<int64_t>(keys.size()) - keys_) + " entries), " +
              std::to_string(dat_size - dat_keep) + " bytes of arc.dat and " +
              std::to_string(byte_size - byte_keep) + " bytes of arc.byte";
  return true;
}

bool FilesetFiles::append(const TevValue *values, size_t n, std::string *error) {
  // An empty batch must stop here, since values[0] is read below.
  if (n == 0) return true;
  std::vector<DatRecord> dat(n);
  std::vector<uint8_t> quality(n);
  KeyEntry entry{static_cast<uint64_t>(records_), static_cast<uint32_t>(n), 0, values[0].time_us,
                 values[0].time_us};
  for (size_t i = 0; i < n; ++i) {
    dat[i] = DatRecord{values[i].time_us, values[i].value, values[i].point, 0};
    // Only the low byte of the status is kept: 0x0123 is stored as 0x23.
    quality[i] = static_cast<uint8_t>(values[i].status & 0xFF);
    entry.min_time_us = std::min(entry.min_time_us, values[i].time_us);
    entry.max_time_us = std::max(entry.max_time_us, values[i].time_us);
  }
  entry.crc32 = crc32(crc32(0, dat.data(), n * sizeof(DatRecord)), quality.data(), n);
  const off_t at = kHead + records_ * static_cast<off_t>(sizeof(DatRecord));
  // A failure part way leaves the counters as they were, so the next append writes over the
  // remains.
  if (!write_at(dat_, dat.data(), n * sizeof(DatRecord), at) ||
      !write_at(byte_, quality.data(), n, kHead + records_) ||
      !write_at(key_, &entry, sizeof entry, kHead + keys_ * static_cast<off_t>(sizeof entry))) {
    *error = dir_ + ": cannot append to the data files: " + std::strerror(errno);
    return false;
  }
  // With no records the stored times are just zeros and must not take part in the comparison.
  if (records_ == 0 || entry.min_time_us < first_time_) first_time_ = entry.min_time_us;
  if (records_ == 0 || entry.max_time_us > last_time_) last_time_ = entry.max_time_us;
  records_ += static_cast<int64_t>(n);
  ++keys_;
  return true;
}

bool FilesetFiles::sync() { return fdatasync(dat_) == 0 && fdatasync(byte_) == 0 && fdatasync(key_) == 0; }

bool FilesetFiles::reset(std::string *error) {
  // The key goes first: if the process ends between the cuts, the values left over have no entry
  // and recover() removes them at the next open.
  if (ftruncate(key_, kHead) != 0 || ftruncate(dat_, kHead) != 0 || ftruncate(byte_, kHead) != 0) {
    *error = dir_ + ": cannot empty the data files";
    return false;
  }
  records_ = keys_ = 0;
  first_time_ = last_time_ = 0;
  return sync();
}

int64_t FilesetFiles::bytes() const {
  // 1000 values in 2 batches take 3 * 32 + 1000 * 25 + 2 * 32 = 25160 bytes.
  return 3 * kHead + records_ * static_cast<int64_t>(sizeof(DatRecord) + 1) +
         keys_ * static_cast<int64_t>(sizeof(KeyEntry));
}

// Newest means last appended, whatever the times say. An empty result stands for no values or a
// failed read.
std::vector<TevSummaryEntry> FilesetFiles::newest(size_t n) const {
  const size_t count = std::min<size_t>(n, static_cast<size_t>(records_));
  std::vector<DatRecord> dat(count);
  std::vector<TevSummaryEntry> out;
  if (count == 0) return out;
  const off_t at = kHead + (records_ - static_cast<int64_t>(count)) * static_cast<off_t>(sizeof(DatRecord));
  if (!read_at(dat_, dat.data(), count * sizeof(DatRecord), at)) return out;
  out.reserve(count);
  for (size_t i = count; i-- > 0;)
    out.push_back(TevSummaryEntry{static_cast<int32_t>(dat[i].point), static_cast<float>(dat[i].value),
                                  dat[i].time_us});
  return out;
}

}  // namespace quill::archive
