// The key entries of a file set: checked once per process and then only
// as far as they grew, read from arc.key as a read needs them.
#include "api/history_keys.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace quill::api {
namespace {

using records::DataFileHead;
using records::DataRecord;
using records::KeyEntry;

// Entries read and checked with one call while scanning (128 KiB).
constexpr size_t kScanEntries = 4096;
// Entries read with one call while walking forward: the first block is
// small, so that a short range costs little; each further one doubles.
constexpr size_t kFirstBlock = 64;
constexpr size_t kLastBlock = 4096;
// File sets whose proven entries are kept (more than a repository may
// have, about 40 KiB in all); the one used longest ago goes.
constexpr size_t kProvenFileSets = 256;

int64_t entry_offset(size_t k) { return static_cast<int64_t>(sizeof(DataFileHead) + k * sizeof(KeyEntry)); }

bool same(const KeyEntry &a, const KeyEntry &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a scan proved of one file set's three files.
struct Proven {
  uint64_t device[3], inode[3];  // arc.key, arc.dat, arc.byte
  int64_t created_us;            // arc.key's head
  KeyEntry first, last;          // the first and the last whole entry
  uint64_t n;                    // whole entries (0: the slot is free)
  uint64_t records;              // records they cover
  bool ordered;
  uint64_t used;                 // when last used, for replacement
};

// What the process keeps per file set stays this small.
static_assert(sizeof(Proven) <= 160);

struct ProvenTable {
  std::mutex mutex;
  std::array<Proven, kProvenFileSets> slots{};
  uint64_t clock = 0;
};

ProvenTable &table() {
  static ProvenTable *const t = [] {
    static ProvenTable kept;
    // A fork while another thread holds the lock would leave it held for
    // ever in the child: the lock is taken around a fork and released on
    // both sides.
    pthread_atfork([] { kept.mutex.lock(); }, [] { kept.mutex.unlock(); }, [] { kept.mutex.unlock(); });
    return &kept;
  }();
  return *t;
}

bool same_files(const Proven &p, const DataFiles &f) {
  return p.n > 0 && p.device[0] == f.key.device && p.inode[0] == f.key.inode && p.device[1] == f.dat.device &&
         p.inode[1] == f.dat.inode && p.device[2] == f.byte.device && p.inode[2] == f.byte.inode &&
         p.created_us == f.key.created_us;
}

bool find_proven(const DataFiles &f, Proven *out) {
  ProvenTable &t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (Proven &p : t.slots)
    if (same_files(p, f)) {
      p.used = ++t.clock;
      *out = p;
      return true;
    }
  return false;
}

void keep_proven(const Proven &proven) {
  ProvenTable &t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  Proven *slot = &t.slots[0];
  for (Proven &p : t.slots) {
    if (std::memcmp(p.device, proven.device, sizeof p.device) == 0 &&
        std::memcmp(p.inode, proven.inode, sizeof p.inode) == 0) {
      slot = &p;
      break;
    }
    if (p.used < slot->used) slot = &p;
  }
  *slot = proven;
  slot->used = ++t.clock;
}

void forget_proven(const DataFiles &f) {
  ProvenTable &t = table();
  std::lock_guard<std::mutex> lock(t.mutex);
  for (Proven &p : t.slots)
    if (same_files(p, f)) p = Proven{};
}

}  // namespace

DataFile::~DataFile() {
  if (fd >= 0) close(fd);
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

bool scan_key_entries(const DataFiles &f, KeyScan *scan) {
  *scan = KeyScan{};
  const int64_t head = static_cast<int64_t>(sizeof(DataFileHead));
  const auto held = static_cast<uint64_t>(std::max<int64_t>(
      0, std::min((f.dat.size - head) / static_cast<int64_t>(sizeof(DataRecord)), f.byte.size - head)));
  const size_t present = static_cast<size_t>(std::max<int64_t>(f.key.size - head, 0)) / sizeof(KeyEntry);

  // Entries proven before count once the files still hold them: the
  // first and the last of them unchanged (a file set cut back and written
  // anew differs there, or is shorter), their records still there.
  Proven p{};
  size_t k = 0;
  uint64_t next = 0;
  KeyEntry first{}, prev{};
  if (find_proven(f, &p)) {
    KeyEntry a{}, b{};
    if (p.n <= present && p.records <= held && read_exact(f.key.fd, &a, sizeof a, entry_offset(0)) &&
        read_exact(f.key.fd, &b, sizeof b, entry_offset(p.n - 1)) && same(a, p.first) && same(b, p.last)) {
      k = p.n;
      next = p.records;
      scan->ordered = p.ordered;
      first = p.first;
      prev = p.last;
    } else {
      forget_proven(f);
    }
  }
  const size_t proven = k;

  // The entries after them, checked in blocks until one is not whole.
  std::vector<KeyEntry> block;
  bool whole = true;
  while (whole && k < present) {
    block.resize(std::min(kScanEntries, present - k));
    if (!read_exact(f.key.fd, block.data(), block.size() * sizeof(KeyEntry), entry_offset(k))) return false;
    for (const KeyEntry &e : block) {
      if (e.first_record != next || e.count == 0 || e.min_time_us > e.max_time_us || e.count > held - next) {
        whole = false;
        break;
      }
      if (k == 0) first = e;
      if (k > 0 && e.min_time_us < prev.max_time_us) scan->ordered = false;
      next += e.count;
      prev = e;
      ++k;
    }
  }
  scan->n = k;
  if (k > proven) {
    Proven now{{f.key.device, f.dat.device, f.byte.device}, {f.key.inode, f.dat.inode, f.byte.inode},
               f.key.created_us, first, prev, k, next, scan->ordered, 0};
    keep_proven(now);
  }
  return true;
}

bool KeyEntries::at(size_t k, KeyEntry *e) {
  if (k < block_first_ || k >= block_first_ + block_.size()) {
    // Walking on from the block before: a larger block; else a small one.
    const size_t want =
        k == block_first_ + block_.size() && !block_.empty() ? std::min(2 * block_.size(), kLastBlock) : kFirstBlock;
    block_.resize(std::min(want, n_ - k));
    block_first_ = k;
    if (!read_exact(fd_, block_.data(), block_.size() * sizeof(KeyEntry), entry_offset(k))) {
      block_.clear();
      return false;
    }
  }
  *e = block_[k - block_first_];
  return true;
}

bool KeyEntries::first_from(int64_t from_us, bool ordered, size_t *first) {
  *first = 0;
  if (!ordered) return true;
  if (searched_ && searched_from_ == from_us) {
    *first = searched_first_;
    return true;
  }
  // The batches' latest times rise with the entries: the first entry
  // ending at or after from_us, with one read of 32 bytes a step.
  size_t lo = 0, hi = n_;
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    KeyEntry e{};
    if (!read_exact(fd_, &e, sizeof e, entry_offset(mid))) return false;
    if (e.max_time_us < from_us) lo = mid + 1;
    else hi = mid;
  }
  *first = lo;
  searched_ = true;
  searched_from_ = from_us;
  searched_first_ = lo;
  return true;
}

void KeyEntries::used(size_t k, const KeyEntry &e) { used_.emplace_back(k, e); }

bool KeyEntries::unchanged() const {
  std::vector<KeyEntry> again;
  for (size_t u = 0; u < used_.size();) {
    // A run of entries that follow each other in arc.key, read at once.
    size_t end = u + 1;
    while (end < used_.size() && end - u < kLastBlock && used_[end].first == used_[end - 1].first + 1) ++end;
    again.resize(end - u);
    if (!read_exact(fd_, again.data(), again.size() * sizeof(KeyEntry), entry_offset(used_[u].first)))
      return false;
    for (size_t r = u; r < end; ++r)
      if (!same(again[r - u], used_[r].second)) return false;
    u = end;
  }
  return true;
}

}  // namespace quill::api
