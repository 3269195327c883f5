// field_set.h - multi-field reads and writes of the record database
// (RDBVALS / WDBVALS) built field by field, and the few steps of the
// record database that its tests repeat.
#ifndef QUILL_TESTS_SUPPORT_FIELD_SET_H
#define QUILL_TESTS_SUPPORT_FIELD_SET_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ports/mirtal.h"
#include "ports/formats/field_tags.h"
#include "ports/formats/packing.h"

namespace quill::testing {

namespace rf = quill::records::field;
namespace rt = quill::records::type;
using quill::records::tag;

// Parallel tag / type arrays and the packed value buffer of one call.
class FieldSet {
 public:
  FieldSet &add(int32_t t, int16_t type) {
    tags_.push_back(t);
    types_.push_back(type);
    offsets_.resize(types_.size());
    buffer_.assign(records::pack_offsets(types_.data(), types_.size(), offsets_.data()), 0);
    return *this;
  }
  template <class T>
  void set(size_t i, T v) {
    std::memcpy(&buffer_[offsets_[i]], &v, sizeof v);
  }
  void set_text(size_t i, const std::string &text) {
    std::memset(&buffer_[offsets_[i]], ' ', static_cast<size_t>(types_[i]));
    std::memcpy(&buffer_[offsets_[i]], text.data(), text.size());
  }
  template <class T>
  T get(size_t i) const {
    T v;
    std::memcpy(&v, &buffer_[offsets_[i]], sizeof v);
    return v;
  }
  std::string text(size_t i) const {
    return std::string(reinterpret_cast<const char *>(&buffer_[offsets_[i]]), static_cast<size_t>(types_[i]));
  }
  int16_t count() const { return static_cast<int16_t>(tags_.size()); }

  // RDBVALS / WDBVALS of these fields; errors() holds the per-field errors.
  int16_t read(int32_t record) {
    int16_t status = -3;
    errors_.assign(tags_.size(), -1);
    RDBVALS(record, count(), tags_.data(), types_.data(), buffer_.data(), errors_.data(), &status);
    return status;
  }
  int16_t write(int32_t record) {
    int16_t status = -3;
    errors_.assign(tags_.size(), -1);
    WDBVALS(record, count(), tags_.data(), types_.data(), buffer_.data(), errors_.data(), &status);
    return status;
  }
  const std::vector<int16_t> &errors() const { return errors_; }
  std::vector<unsigned char> &buffer() { return buffer_; }

 private:
  std::vector<int32_t> tags_;
  std::vector<int16_t> types_;
  std::vector<size_t> offsets_;
  std::vector<unsigned char> buffer_;
  std::vector<int16_t> errors_;
};

inline std::string padded(const std::string &s, size_t width) {
  std::string out = s;
  out.resize(width, ' ');
  return out;
}

// A repository record (instance of DiskHistoryDef, usable) named `name`
// with the given repository_number and repository_status; 0 on failure.
inline int32_t make_repository_record(const std::string &name, int16_t number, int16_t status = 1) {
  const int32_t definition = NAME2RECID("DiskHistoryDef", 14);
  int32_t id = 1;
  NXTFREE(0, &id);
  const std::string name15 = padded(name, 15);
  int16_t st = -3;
  CREATEREC(id, definition, name15.c_str(), 15, &st);
  if (st != 0) return 0;
  MAKUSABL(id, &st);
  FieldSet f;
  f.add(tag(rf::kRepositoryNumber), rt::kInt16).add(tag(rf::kRepositoryStatus), rt::kInt16);
  f.set<int16_t>(0, number);
  f.set<int16_t>(1, status);
  return st == 0 && f.write(id) == 0 ? id : 0;
}

// The occurrences in use of the record's repeat area (a failure fails the
// test).
inline int16_t occurrences_of(int32_t record) {
  int16_t n = -1;
  EXPECT_EQ(getNumFilesets(record, &n), 0);
  return n;
}

// The 16-bit status word of the database's status area.
inline int16_t database_status_word() {
  int16_t word;
  std::memcpy(&word, static_cast<const char *>(MIRTAL_DB_PNTR) + MIRTAL_STATUS_WORD_OFFSET, sizeof word);
  return word;
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_FIELD_SET_H
