// store_file.cc - the meta pages of an LMDB file, read without a map.
#include "store_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "ports/viravizodoze_status.h"

namespace quill::viz {
namespace {

// LMDB's on-disk meta page (data version 1, 64-bit build): a 16-byte page
// header, then the meta: magic, version, address, map size, the free and
// main database records (48 bytes each; the free one's first word holds
// the page size), the last page in use and the transaction id.
constexpr uint32_t kMagic = 0xBEEFC0DE;
constexpr uint32_t kDataVersion = 1;
constexpr size_t kMagicAt = 16, kVersionAt = 20, kPageSizeAt = 40, kLastPageAt = 136, kTxnAt = 144;
constexpr size_t kMetaBytes = kTxnAt + 8;
constexpr uint32_t kMinPage = 512, kMaxPage = 65536;

struct Meta {
  bool lmdb = false;    // the magic is there
  bool usable = false;  // a version and page size this build reads
  uint32_t page = 0;
  uint64_t last_page = 0, txn = 0;
};

template <class T>
T at(const unsigned char *bytes, size_t offset) {
  T v;
  std::memcpy(&v, bytes + offset, sizeof v);
  return v;
}

// Reads the meta page at `offset` as far as the file holds it; a meta cut
// short is recognised by its magic but not usable.
bool read_meta(int fd, off_t offset, off_t size, Meta *m) {
  unsigned char bytes[kMetaBytes] = {};
  const off_t there = size - offset < static_cast<off_t>(kMetaBytes) ? size - offset : kMetaBytes;
  if (there < static_cast<off_t>(kVersionAt)) return true;  // not even the magic: not lmdb
  if (pread(fd, bytes, static_cast<size_t>(there), offset) != static_cast<ssize_t>(there)) return false;
  m->lmdb = at<uint32_t>(bytes, kMagicAt) == kMagic;
  if (there < static_cast<off_t>(kMetaBytes)) return true;
  m->page = at<uint32_t>(bytes, kPageSizeAt);
  m->last_page = at<uint64_t>(bytes, kLastPageAt);
  m->txn = at<uint64_t>(bytes, kTxnAt);
  m->usable = m->lmdb && at<uint32_t>(bytes, kVersionAt) == kDataVersion && m->page >= kMinPage &&
              m->page <= kMaxPage && (m->page & (m->page - 1)) == 0;
  return true;
}

}  // namespace

int32_t check_store_file(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return VIZ_E_OPEN;
  if (st.st_size == 0) return VIZ_OK;
  Meta first, second;
  if (!read_meta(fd, 0, st.st_size, &first)) return VIZ_E_OPEN;
  if (!first.lmdb) return VIZ_E_FORMAT;
  if (st.st_size < static_cast<off_t>(kMetaBytes)) return VIZ_E_DAMAGED;
  if (!first.usable) return VIZ_E_FORMAT;
  const off_t page = first.page;
  if (st.st_size < 2 * page) return VIZ_E_DAMAGED;
  if (!read_meta(fd, page, st.st_size, &second)) return VIZ_E_OPEN;
  const bool second_ok = second.usable && second.page == first.page;
  const Meta &newest = second_ok && second.txn > first.txn ? second : first;
  // Both meta pages must fit, and every page up to the last one in use.
  // A writer of another process grows the file before it writes the meta
  // page that refers to the new pages, so the size is taken again now that
  // the meta pages are read: a commit that landed since the first look is
  // not taken for a file cut short.
  if (fstat(fd, &st) != 0) return VIZ_E_OPEN;
  const uint64_t needed = (newest.last_page + 1) * static_cast<uint64_t>(page);
  if (newest.last_page > static_cast<uint64_t>(st.st_size) || needed > static_cast<uint64_t>(st.st_size))
    return VIZ_E_DAMAGED;
  return VIZ_OK;
}

}  // namespace quill::viz
