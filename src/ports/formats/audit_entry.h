// audit_entry.h - the hash that chains the entries of the audit trail.
//
// An entry's hash is the SHA-256, in lower-case hex, of its content and
// the previous entry's hash (64 zeros before the first entry): every
// member in the order of MirtalAuditEntry, each numbers as decimal text
// and each text as its length, a colon and its bytes, then the previous
// hash.  Changing, removing, inserting or reordering an entry breaks the
// hash of that entry or of the one after it.
#ifndef QUILL_PORTS_FORMATS_AUDIT_ENTRY_H
#define QUILL_PORTS_FORMATS_AUDIT_ENTRY_H

#include <openssl/evp.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ports/mirtal.h"

namespace quill::records {

inline constexpr std::string_view kAuditChainStart =
    "0000000000000000000000000000000000000000000000000000000000000000";

// The hash of `e` after `previous` (64 hex digits), or "" when libcrypto
// fails.
inline std::string audit_entry_hash(const MirtalAuditEntry &e, std::string_view previous) {
  std::string text;
  text.reserve(512);
  auto number = [&](int64_t v) {
    text += std::to_string(v);
    text += '\n';
  };
  auto words = [&](const char *s, size_t size) {
    const size_t n = strnlen(s, size);
    text += std::to_string(n);
    text += ':';
    text.append(s, n);
  };
  number(e.id);
  number(e.time_us);
  number(e.uid);
  number(e.pid);
  number(e.repository_number);
  number(e.fileset_number);
  words(e.user, sizeof e.user);
  words(e.program, sizeof e.program);
  words(e.export_name, sizeof e.export_name);
  words(e.repository_name, sizeof e.repository_name);
  words(e.fileset_name, sizeof e.fileset_name);
  words(e.field, sizeof e.field);
  words(e.before, sizeof e.before);
  words(e.after, sizeof e.after);
  text += previous;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace quill::records

#endif  // QUILL_PORTS_FORMATS_AUDIT_ENTRY_H
