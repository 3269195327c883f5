#include "data_files.h"
#include "safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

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
constexpr char kDatMagic[8] = {'Q', 'U', 'I', 'L', 'L', 'D', 'A', 'T'};
constexpr char kByteMagic[8] = {'Q', 'U', 'I', 'L', 'L', 'B', 'Y', 'T'};
constexpr char kKeyMagic[8] = {'Q', 'U', 'I', 'L', 'L', 'K', 'E', 'Y'};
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
  if (file_size(fd) < kHead) {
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
  if (!read_at(fd, &head, sizeof head, 0) || std::memcmp(head.magic, magic, sizeof head.magic) != 0 ||
      head.version != kFormatVersion || head.record_size != record_size) {
    *error = path + ": not a data file of this format (left as it is)";
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

uint32_t crc32(uint32_t crc, const void *data, size_t n) {
  static const CrcTables t = make_crc_tables();
  const auto *p = static_cast<const uint8_t *>(data);
  crc = ~crc;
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

// arc.key is written last: the values it covers are whole.  Anything
// beyond (a batch cut short by a crash) is cut off.
bool FilesetFiles::recover(std::string *error) {
  const off_t key_size = file_size(key_);
  keys_ = (key_size - kHead) / static_cast<off_t>(sizeof(KeyEntry));
  const int64_t dat_records = (file_size(dat_) - kHead) / static_cast<off_t>(sizeof(DatRecord));
  const int64_t byte_records = file_size(byte_) - kHead;
  // Drop key entries whose values are not all there.
  KeyEntry entry{};
  while (keys_ > 0) {
    if (!read_at(key_, &entry, sizeof entry, kHead + (keys_ - 1) * static_cast<off_t>(sizeof entry))) {
      *error = dir_ + ": arc.key cannot be read";
      return false;
    }
    const int64_t end = static_cast<int64_t>(entry.first_record + entry.count);
    if (end <= dat_records && end <= byte_records) break;
    --keys_;
  }
  records_ = keys_ > 0 ? static_cast<int64_t>(entry.first_record + entry.count) : 0;
  if (ftruncate(key_, kHead + keys_ * static_cast<off_t>(sizeof(KeyEntry))) != 0 ||
      ftruncate(dat_, kHead + records_ * static_cast<off_t>(sizeof(DatRecord))) != 0 ||
      ftruncate(byte_, kHead + records_) != 0) {
    *error = dir_ + ": the data files cannot be cut to their key";
    return false;
  }
  first_time_ = last_time_ = 0;
  if (keys_ > 0) {
    KeyEntry first{};
    if (read_at(key_, &first, sizeof first, kHead)) first_time_ = first.min_time_us;
    last_time_ = entry.max_time_us;
    for (int64_t k = 0; k < keys_; ++k) {
      KeyEntry e{};
      if (!read_at(key_, &e, sizeof e, kHead + k * static_cast<off_t>(sizeof e))) break;
      first_time_ = std::min(first_time_, e.min_time_us);
      last_time_ = std::max(last_time_, e.max_time_us);
    }
  }
  return true;
}

bool FilesetFiles::append(const TevValue *values, size_t n, std::string *error) {
  if (n == 0) return true;
  std::vector<DatRecord> dat(n);
  std::vector<uint8_t> quality(n);
  KeyEntry entry{static_cast<uint64_t>(records_), static_cast<uint32_t>(n), 0, values[0].time_us,
                 values[0].time_us};
  for (size_t i = 0; i < n; ++i) {
    dat[i] = DatRecord{values[i].time_us, values[i].value, values[i].point, 0};
    quality[i] = static_cast<uint8_t>(values[i].status & 0xFF);
    entry.min_time_us = std::min(entry.min_time_us, values[i].time_us);
    entry.max_time_us = std::max(entry.max_time_us, values[i].time_us);
  }
  entry.crc32 = crc32(crc32(0, dat.data(), n * sizeof(DatRecord)), quality.data(), n);
  const off_t at = kHead + records_ * static_cast<off_t>(sizeof(DatRecord));
  if (!write_at(dat_, dat.data(), n * sizeof(DatRecord), at) ||
      !write_at(byte_, quality.data(), n, kHead + records_) ||
      !write_at(key_, &entry, sizeof entry, kHead + keys_ * static_cast<off_t>(sizeof entry))) {
    *error = dir_ + ": cannot append to the data files: " + std::strerror(errno);
    return false;
  }
  if (records_ == 0 || entry.min_time_us < first_time_) first_time_ = entry.min_time_us;
  if (records_ == 0 || entry.max_time_us > last_time_) last_time_ = entry.max_time_us;
  records_ += static_cast<int64_t>(n);
  ++keys_;
  return true;
}

bool FilesetFiles::sync() { return fdatasync(dat_) == 0 && fdatasync(byte_) == 0 && fdatasync(key_) == 0; }

bool FilesetFiles::reset(std::string *error) {
  if (ftruncate(key_, kHead) != 0 || ftruncate(dat_, kHead) != 0 || ftruncate(byte_, kHead) != 0) {
    *error = dir_ + ": cannot empty the data files";
    return false;
  }
  records_ = keys_ = 0;
  first_time_ = last_time_ = 0;
  return sync();
}

int64_t FilesetFiles::bytes() const {
  return 3 * kHead + records_ * static_cast<int64_t>(sizeof(DatRecord) + 1) +
         keys_ * static_cast<int64_t>(sizeof(KeyEntry));
}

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
