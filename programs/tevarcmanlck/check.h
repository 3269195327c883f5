// check.h - what the archive check finds in the data files of one file
// set, in the format tevarchive writes (programs/tevarchive/data_files.h).
#ifndef QUILL_TEVARCMANLCK_CHECK_H
#define QUILL_TEVARCMANLCK_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace quill::check {

// The result of a check as it is recorded in the file set's entry: 1 when
// nothing was found, else the code of the first finding.  0 stays the
// mark of a check that never ran.
inline constexpr int32_t kPassed = 1;
inline constexpr int32_t kFileMissing = -1;     // a data file is missing, no regular file, or unreadable
inline constexpr int32_t kBadHead = -2;         // a head: magic, version, record size, repository, file set
inline constexpr int32_t kBadSize = -3;         // a file is not its head plus whole records, or the key
                                                // covers values that arc.dat or arc.byte lack
inline constexpr int32_t kBadKey = -4;          // key entries that are empty, overlap, leave gaps or
                                                // have a time range that ends before it starts
inline constexpr int32_t kBadChecksum = -5;     // a batch's values or quality bytes differ from its checksum
inline constexpr int32_t kTimeOutOfRange = -6;  // a value's time lies outside its batch's range
inline constexpr int32_t kForeignLink = -7;     // the directory is reached through a symbolic link of
                                                // another user than root and the checking one

// What a recorded check status means, in a few words.
inline const char *check_status_text(int32_t status) {
  switch (status) {
    case 0: return "not checked";
    case kPassed: return "passed";
    case kFileMissing: return "a data file is missing or unreadable";
    case kBadHead: return "a data file is not of this format or of another file set";
    case kBadSize: return "the data files' sizes disagree";
    case kBadKey: return "the key entries do not follow on";
    case kBadChecksum: return "values differ from their checksum";
    case kTimeOutOfRange: return "a value's time lies outside its batch";
    case kForeignLink: return "the directory is reached through another user's link";
    default: return "unknown result";
  }
}

struct Findings {
  int32_t status = kPassed;
  std::vector<std::string> messages;  // one a finding, in the order found
  void add(int32_t code, std::string message) {
    if (status == kPassed) status = code;
    messages.push_back(std::move(message));
  }
};

// The structural check: the three files are there with heads of this
// format (magic, version, record size), their sizes are whole records, and
// the key entries cover the values from the first on without gap or
// overlap.  The numbers in the heads are not compared: a file set is
// renumbered when one before it is removed, and the archive takes such
// files as they are.  Values beyond the last key entry are a batch still
// being written (or cut short by a crash, which the archive cuts off when
// it opens the files): they are no finding.
Findings check_structure(const std::string &dir);

// The content check (option -o), on files that passed the structural
// check: every batch's values and quality bytes match the checksum of its
// key entry, and every value's time lies within its entry's range.
Findings check_content(const std::string &dir);

}  // namespace quill::check

#endif  // QUILL_TEVARCMANLCK_CHECK_H
