// The checks of the data files.  Contracts in check.h.
#include "check.h"
#include "safe_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "data_files.h"

namespace quill::check {
namespace {

using archive::DatRecord;
using archive::FileHead;
using archive::KeyEntry;

// Record k of a data file starts at kHead + k * record size, in all three files.
constexpr int64_t kHead = sizeof(FileHead);

// The magic holds eight letters and the terminator; record_size is compared with the head and also
// divides the rest of the file into records.
struct File {
  const char *name;
  char magic[9];
  uint32_t record_size;
};
constexpr File kDat{"arc.dat", "QUILLDAT", sizeof(DatRecord)};
constexpr File kByte{"arc.byte", "QUILLBYT", 1};
constexpr File kKey{"arc.key", "QUILLKEY", sizeof(KeyEntry)};

// An empty directory gives the bare name, which is relative to the working directory; a trailing
// slash is not doubled.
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

// Block sizes of the front-to-back reads: whole records each, so that a
// block never ends inside a record.
constexpr size_t kValueBlockBytes = sizeof(DatRecord) << 17;  // 3 MiB
constexpr size_t kQualityBlockBytes = 1 << 19;
constexpr size_t kKeyBlockBytes = sizeof(KeyEntry) << 14;  // 512 KiB

// A file read front to back from an offset on, in blocks of a fixed size.
class Blocks {
 public:
  Blocks(const Open &file, int64_t at, size_t block) : file_(file), at_(at), buffer_(block) {
    if (file.fd() >= 0) posix_fadvise(file.fd(), 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  // Hands the next n bytes to `use` in pieces that end on block bounds;
  // false when the file ends first or cannot be read.
  template <class Use>
  bool take(size_t n, Use &&use) {
    while (n > 0) {
      if (next_ == end_ && !refill()) return false;
      const size_t piece = std::min(n, end_ - next_);
      use(buffer_.data() + next_, piece);
      next_ += piece;
      n -= piece;
    }
    return true;
  }

 private:
  bool refill() {
    next_ = end_ = 0;
    while (end_ < buffer_.size()) {
      const ssize_t got =
          pread(file_.fd(), buffer_.data() + end_, buffer_.size() - end_, static_cast<off_t>(at_));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      end_ += static_cast<size_t>(got);
      at_ += got;
    }
    return end_ > 0;
  }

  const Open &file_;
  int64_t at_;
  std::vector<char> buffer_;
  size_t next_ = 0, end_ = 0;
};

// A `use` for Blocks::take that copies the bytes into *record.
template <class T>
auto into(T *record) {
  return [out = reinterpret_cast<char *>(record), got = size_t{0}](const char *p, size_t n) mutable {
    std::memcpy(out + got, p, n);
    got += n;
  };
}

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
  Blocks entries(key, kHead, kKeyBlockBytes);
  for (int64_t k = 0; k < *keys; ++k) {
    KeyEntry e{};
    if (!entries.take(sizeof e, into(&e))) {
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
  // The entries follow on from record 0 (the structural check found so),
  // so the values and quality bytes are read once, front to back, in
  // large blocks.
  Blocks keys(key, kHead, kKeyBlockBytes), values(dat, kHead, kValueBlockBytes),
      qualities(bytes, kHead, kQualityBlockBytes);
  const int64_t count = (*key_size - kHead) / static_cast<int64_t>(sizeof(KeyEntry));
  for (int64_t k = 0; k < count; ++k) {
    KeyEntry e{};
    if (!keys.take(sizeof e, into(&e))) {
      out.add(kFileMissing, key_path + ": entry " + std::to_string(k) + " cannot be read");
      return out;
    }
    uint32_t crc = 0;
    int64_t outside = -1;
    int64_t index = static_cast<int64_t>(e.first_record);
    const bool read = values.take(e.count * sizeof(DatRecord), [&](const char *p, size_t n) {
      crc = archive::crc32(crc, p, n);
      for (size_t at = 0; at < n; at += sizeof(DatRecord), ++index) {
        int64_t time = 0;
        std::memcpy(&time, p + at, sizeof time);
        if (outside < 0 && (time < e.min_time_us || time > e.max_time_us)) outside = index;
      }
    }) && qualities.take(e.count, [&](const char *p, size_t n) { crc = archive::crc32(crc, p, n); });
    if (!read) {
      out.add(kFileMissing, dir + ": the values of key entry " + std::to_string(k) + " cannot be read");
      return out;
    }
    if (crc != e.crc32)
      out.add(kBadChecksum, dir + ": the values of key entry " + std::to_string(k) + " changed");
    if (outside >= 0)
      out.add(kTimeOutOfRange,
              dir + ": value " + std::to_string(outside) + " lies outside the times of its batch");
  }
  return out;
}

}  // namespace quill::check
