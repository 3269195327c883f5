// The checks of the data files.  Contracts in check.h.
#include "check.h"
#include "safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "data_files.h"

namespace quill::check {
namespace {

using archive::DatRecord;
using archive::FileHead;
using archive::KeyEntry;

constexpr int64_t kHead = sizeof(FileHead);

struct File {
  const char *name;
  char magic[9];
  uint32_t record_size;
};
constexpr File kDat{"arc.dat", "QUILLDAT", sizeof(DatRecord)};
constexpr File kByte{"arc.byte", "QUILLBYT", 1};
constexpr File kKey{"arc.key", "QUILLKEY", sizeof(KeyEntry)};

std::string join(const std::string &dir, const char *name) {
  return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// An open data file, closed when it goes.
class Open {
 public:
  // A data file that is a symbolic link is not followed: it is no data file.
  explicit Open(const std::string &path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW)) {}
  ~Open() {
    if (fd_ >= 0) ::close(fd_);
  }
  Open(const Open &) = delete;
  Open &operator=(const Open &) = delete;
  int fd() const { return fd_; }
  // The size of a regular file, or none.
  std::optional<int64_t> size() const {
    struct stat st {};
    if (fd_ < 0 || fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<int64_t>(st.st_size);
  }
  bool read_at(void *data, size_t n, int64_t at) const {
    auto *p = static_cast<char *>(data);
    while (n > 0) {
      const ssize_t got = pread(fd_, p, n, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      p += got, at += got, n -= static_cast<size_t>(got);
    }
    return true;
  }

 private:
  int fd_;
};

// The number of whole records of a file whose head and size are right,
// or none after recording what is wrong.
std::optional<int64_t> records_of(const Open &f, const File &kind, const std::string &path, Findings *out) {
  const std::optional<int64_t> size = f.size();
  if (!size) {
    out->add(kFileMissing, path + ": missing, a link, not a regular file, or unreadable");
    return std::nullopt;
  }
  FileHead head{};
  if (*size < kHead || !f.read_at(&head, sizeof head, 0)) {
    out->add(kBadHead, path + ": shorter than its head");
    return std::nullopt;
  }
  if (std::memcmp(head.magic, kind.magic, sizeof head.magic) != 0 ||
      head.version != archive::kFormatVersion || head.record_size != kind.record_size) {
    out->add(kBadHead, path + ": not a data file of this format");
    return std::nullopt;
  }
  if ((*size - kHead) % kind.record_size != 0) {
    out->add(kBadSize,
             path + ": " + std::to_string(*size - kHead) + " bytes after the head are no whole records");
    return std::nullopt;
  }
  return (*size - kHead) / kind.record_size;
}

}  // namespace

Findings check_structure(const std::string &dir) {
  Findings out;
  if (std::string link; os::foreign_link_on_path(dir, &link)) {
    out.add(kForeignLink, dir + ": reached through " + link + ", a symbolic link of another user");
    return out;
  }
  const std::string dat_path = join(dir, kDat.name), byte_path = join(dir, kByte.name),
                    key_path = join(dir, kKey.name);
  const Open dat(dat_path), bytes(byte_path), key(key_path);
  const std::optional<int64_t> values = records_of(dat, kDat, dat_path, &out);
  const std::optional<int64_t> qualities = records_of(bytes, kByte, byte_path, &out);
  const std::optional<int64_t> keys = records_of(key, kKey, key_path, &out);
  if (!values || !qualities || !keys) return out;

  uint64_t next = 0;
  for (int64_t k = 0; k < *keys; ++k) {
    KeyEntry e{};
    if (!key.read_at(&e, sizeof e, kHead + k * static_cast<int64_t>(sizeof e))) {
      out.add(kFileMissing, key_path + ": entry " + std::to_string(k) + " cannot be read");
      return out;
    }
    if (e.count == 0 || e.first_record != next || e.min_time_us > e.max_time_us) {
      out.add(kBadKey, key_path + ": entry " + std::to_string(k) + " does not follow on from the one before");
      return out;
    }
    next += e.count;
  }
  if (next > static_cast<uint64_t>(*values) || next > static_cast<uint64_t>(*qualities))
    out.add(kBadSize, dir + ": arc.key covers " + std::to_string(next) + " values, arc.dat holds " +
                          std::to_string(*values) + " and arc.byte " + std::to_string(*qualities));
  return out;
}

Findings check_content(const std::string &dir) {
  Findings out;
  const std::string key_path = join(dir, kKey.name);
  const Open dat(join(dir, kDat.name)), bytes(join(dir, kByte.name)), key(key_path);
  const std::optional<int64_t> key_size = key.size();
  if (!key_size) {
    out.add(kFileMissing, key_path + ": missing or unreadable");
    return out;
  }
  const int64_t keys = (*key_size - kHead) / static_cast<int64_t>(sizeof(KeyEntry));
  std::vector<DatRecord> records;
  std::vector<uint8_t> quality;
  for (int64_t k = 0; k < keys; ++k) {
    KeyEntry e{};
    if (!key.read_at(&e, sizeof e, kHead + k * static_cast<int64_t>(sizeof e))) {
      out.add(kFileMissing, key_path + ": entry " + std::to_string(k) + " cannot be read");
      return out;
    }
    records.resize(e.count);
    quality.resize(e.count);
    const int64_t first = static_cast<int64_t>(e.first_record);
    if (!dat.read_at(records.data(), e.count * sizeof(DatRecord),
                     kHead + first * static_cast<int64_t>(sizeof(DatRecord))) ||
        !bytes.read_at(quality.data(), e.count, kHead + first)) {
      out.add(kFileMissing, dir + ": the values of key entry " + std::to_string(k) + " cannot be read");
      return out;
    }
    const uint32_t crc = archive::crc32(archive::crc32(0, records.data(), e.count * sizeof(DatRecord)),
                                        quality.data(), e.count);
    if (crc != e.crc32)
      out.add(kBadChecksum, dir + ": the values of key entry " + std::to_string(k) + " changed");
    for (uint32_t i = 0; i < e.count; ++i) {
      if (records[i].time_us < e.min_time_us || records[i].time_us > e.max_time_us) {
        out.add(kTimeOutOfRange,
                dir + ": value " + std::to_string(first + i) + " lies outside the times of its batch");
        break;
      }
    }
  }
  return out;
}

}  // namespace quill::check
