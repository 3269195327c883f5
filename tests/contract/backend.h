// backend.h - what the contract suites need of the stores they run on.
//
// The cases of this folder are compiled twice: once linked with the real
// admin store and record database (real_backend.cc: each test on a fresh
// temporary data directory) and once with the in-memory fakes of
// tests/fakes (fake_backend.cc).  A case passes on both or the fake does
// not model the store the library runs on.
#ifndef QUILL_TESTS_CONTRACT_BACKEND_H
#define QUILL_TESTS_CONTRACT_BACKEND_H

#include <array>
#include <cstdint>
#include <vector>

namespace quill::contract {

// A fresh pair of empty stores for one test; the admin store is not
// attached yet.  end_stores() throws them away.
void begin_stores();
void end_stores();

// Empties the attached admin store as a new store file would be (its
// change counters and repository numbers start again), keeping the saved
// configuration; the store stays attached.
void wipe_admin_store();

// Gives the calling user exactly these permission bits.
void set_permission_bits(int32_t bits);

// The event log, oldest first: the eight arguments of each LogOBXEvent
// (source, severity, event, arg_1 .. arg_5).
std::vector<std::array<int32_t, 8>> events();

}  // namespace quill::contract

#endif  // QUILL_TESTS_CONTRACT_BACKEND_H
