// data_files.h - the three data files of one file set (format in
// platform/tevuser/README.md): arc.dat holds the values, arc.byte one
// quality byte per value, arc.key one entry per written batch with the
// batch's range, times and checksum.
#ifndef QUILL_TEVARCHIVE_DATA_FILES_H
#define QUILL_TEVARCHIVE_DATA_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "ports/formats/data_files.h"
#include "ports/tevuser.h"

namespace quill::archive {

// The layouts of the files, shared with the check program and the
// library's history reader.
using FileHead = records::DataFileHead;
using DatRecord = records::DataRecord;
using KeyEntry = records::KeyEntry;
constexpr uint32_t kFormatVersion = records::kDataFormatVersion;

// CRC-32 (IEEE 802.3) of n bytes, continuing from `crc` (0 to start).
uint32_t crc32(uint32_t crc, const void *data, size_t n);

class FilesetFiles {
 public:
  FilesetFiles() = default;
  ~FilesetFiles();
  FilesetFiles(const FilesetFiles &) = delete;
  FilesetFiles &operator=(const FilesetFiles &) = delete;

  // Opens the files in `dir` (made when missing), creating missing or
  // empty files with their heads.  Whatever a crash left after the last
  // whole batch (key entry following on, values present, checksum and
  // times right) is cut off, so the files always agree with arc.key;
  // recovery() then says what was cut.  Returns false with *error when a
  // file cannot be used or is not of this format (a file shorter than a
  // head included), leaving such a file as it is.
  bool open(const std::string &dir, uint32_t repository, uint32_t fileset, std::string *error);
  void close();
  bool is_open() const { return dat_ >= 0; }

  // Appends a batch: the values, their quality bytes, then the key entry.
  bool append(const TevValue *values, size_t n, std::string *error);
  // Syncs the three files to disk.
  bool sync();
  // Drops every value (the file set is reused): back to the heads.
  bool reset(std::string *error);

  int64_t records() const { return records_; }
  int64_t bytes() const;  // of the three files together
  int64_t key_bytes() const { return static_cast<int64_t>(sizeof(FileHead) + keys_ * sizeof(KeyEntry)); }
  int64_t first_time_us() const { return first_time_; }
  int64_t last_time_us() const { return last_time_; }
  const std::string &dir() const { return dir_; }
  // What the last open cut off, in words; empty when nothing.
  const std::string &recovery() const { return recovery_; }

  // The newest n values, newest first (fewer when the files hold fewer).
  std::vector<TevSummaryEntry> newest(size_t n) const;

 private:
  bool recover(std::string *error);
  static int64_t entries_that_follow_on(const std::vector<KeyEntry> &keys, int64_t dat_records,
                                        int64_t byte_records);
  bool batch_checks_out(const KeyEntry &e) const;

  std::string dir_;
  uint32_t repository_ = 0, fileset_ = 0;
  int dat_ = -1, byte_ = -1, key_ = -1;
  int64_t records_ = 0, keys_ = 0;
  int64_t first_time_ = 0, last_time_ = 0;
  std::string recovery_;
};

}  // namespace quill::archive

#endif  // QUILL_TEVARCHIVE_DATA_FILES_H
