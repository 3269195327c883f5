// Names and paths from callers are read no further than the bytes their
// buffers are documented to have: 32 for a name, 256 for a path.  Each
// buffer below ends right before an unreadable page, so a read past it
// faults instead of passing unseen.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "fakes/fakes.h"
#include "quillapi/quillapi.h"
#include "support/guarded_buffer.h"

namespace {

namespace fakes = quill::fakes;
using quill::testing::GuardedBuffer;

constexpr size_t kName = 32, kPath = 256;

// An export that takes one caller text; the rest of its arguments valid.
struct Taker {
  const char *name;
  size_t buffer;    // the bytes the header promises for the text
  size_t longest;   // the longest text the export takes
  int32_t refused;  // its status for a text without a terminator
  std::function<int32_t(char *)> call;
};

int32_t add_with_name(char *name) {
  int32_t number = 0;
  return tev_add_repository_V4(&number, name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
}

int32_t add_with_path(char *path) {
  int32_t number = 0;
  return tev_add_repository_V4(&number, "fresh", path, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
}

int32_t add_with_backup_path(char *path) {
  int32_t number = 0;
  return tev_add_repository_V4(&number, "fresh", nullptr, path, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
}

int32_t set_parameter_text(int which, char *text) {
  return tev_set_parameters_V4(1, which == 0 ? text : nullptr, which == 1 ? text : nullptr,
                               which == 2 ? text : nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr);
}

const Taker kTakers[] = {
    {"tev_add_repository_V4 name", kName, 15, TEV_E_ARGUMENT, add_with_name},
    {"tev_add_repository_V4 path", kPath, 255, TEV_E_ARGUMENT, add_with_path},
    {"tev_add_repository_V4 backup path", kPath, 255, TEV_E_ARGUMENT, add_with_backup_path},
    {"tev_get_num", kName, 31, TEV_E_ARGUMENT,
     [](char *s) {
       int32_t number = 0;
       return tev_get_num(&number, s);
     }},
    {"tev_set_name", kName, 15, TEV_OK, [](char *s) { return tev_set_name(1, s); }},
    {"tev_set_parameters_V4 name", kName, 31, TEV_E_ARGUMENT,
     [](char *s) { return set_parameter_text(0, s); }},
    {"tev_set_parameters_V4 path", kPath, 255, TEV_E_ARGUMENT,
     [](char *s) { return set_parameter_text(1, s); }},
    {"tev_set_parameters_V4 backup path", kPath, 255, TEV_E_ARGUMENT,
     [](char *s) { return set_parameter_text(2, s); }},
    {"tev_set_path", kPath, 255, TEV_E_ARGUMENT, [](char *s) { return tev_set_path(1, s); }},
};

class CallerTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes::reset();
    fakes::tuning() = fakes::standard_tuning();
    fakes::add_repository("existing");
  }
};

TEST_F(CallerTextsTest, AFullBufferWithoutTerminatorIsRefusedWithoutAReadPastIt) {
  for (const Taker &t : kTakers) {
    SetUp();
    GuardedBuffer text(t.buffer, 'a');
    EXPECT_EQ(t.call(text.data()), t.refused) << t.name;
  }
}

TEST_F(CallerTextsTest, TheLongestTextTheExportTakesIsTakenInAFullBuffer) {
  for (const Taker &t : kTakers) {
    SetUp();
    GuardedBuffer text(t.buffer, 'a');
    text.data()[0] = '/';
    text.data()[t.longest] = '\0';
    EXPECT_EQ(t.call(text.data()), TEV_OK) << t.name;
  }
}

}  // namespace
