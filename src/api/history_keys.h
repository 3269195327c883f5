// history_keys.h - the key entries of one file set's arc.key as a reader
// needs them: which of them are whole, whether their batches follow each
// other in time, and the entries themselves read from the file on demand.
//
// What a scan proved of a file set is kept for the process (a few dozen
// bytes per file set, for a bounded number of them), so that a later read
// checks only the entries appended since; a file set cut back, rewritten
// or replaced is scanned anew.
#ifndef QUILL_API_HISTORY_KEYS_H
#define QUILL_API_HISTORY_KEYS_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "ports/formats/data_files.h"

namespace quill::api {

// One data file opened read-only: its descriptor, size and identity.
struct DataFile {
  int fd = -1;
  int64_t size = 0;
  uint64_t device = 0, inode = 0;
  int64_t created_us = 0;  // from its head
  DataFile() = default;
  DataFile(const DataFile &) = delete;
  DataFile &operator=(const DataFile &) = delete;
  ~DataFile();
};

struct DataFiles {
  DataFile dat, byte, key;
};

// The whole key entries of a file set: they follow on from record 0, none
// is empty or reversed, and both arc.dat and arc.byte hold their records.
// A torn or zeroed tail (what a crash leaves) ends them.
struct KeyScan {
  size_t n = 0;         // whole entries, from the first on
  bool ordered = true;  // each batch begins where the one before ended in time
};

// Finds the whole entries of the opened files.  Entries that an earlier
// call proved whole, of the same three files, are taken as proven once
// the first one and the last one proven are found unchanged and the
// files still hold their records; only the entries after them are read
// and checked.  False: arc.key could not be read (cut back meanwhile).
bool scan_key_entries(const DataFiles &f, KeyScan *scan);

// Reads exactly n bytes at offset; false at the file's end or on an error.
bool read_exact(int fd, void *data, size_t n, int64_t offset);

// The whole entries of one file set, read from arc.key as they are asked
// for: in blocks when walked forward, one by one while searching.  The
// entries whose records were read are noted, to be read once more at the
// end of a read (a file set cut back and written anew meanwhile has
// others, or fewer, there).
class KeyEntries {
 public:
  KeyEntries(int fd, size_t n) : fd_(fd), n_(n) {}
  size_t size() const { return n_; }
  // Entry k (below size()) into *e; false when arc.key no longer holds it.
  bool at(size_t k, records::KeyEntry *e);
  // The first entry whose batch may hold a value from from_us on: found
  // by binary search when the batches follow each other in time, else 0
  // (the same from_us again is not searched again).  False when arc.key
  // no longer holds the entries searched.
  bool first_from(int64_t from_us, bool ordered, size_t *first);
  // Notes that the records of entry k, as at() gave it, were read.
  void used(size_t k, const records::KeyEntry &e);
  // Whether every entry noted as used is still what was read.
  bool unchanged() const;

 private:
  int fd_;
  size_t n_;
  size_t block_first_ = 0;
  std::vector<records::KeyEntry> block_;
  bool searched_ = false;
  int64_t searched_from_ = 0;
  size_t searched_first_ = 0;
  std::vector<std::pair<size_t, records::KeyEntry>> used_;
};

}  // namespace quill::api

#endif  // QUILL_API_HISTORY_KEYS_H
