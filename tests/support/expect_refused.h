// expect_refused.h - the mark of a call the permission gate refused, on
// the fakes: event 17 logged once, and nothing but the gate and the log
// asked of either store.
#ifndef QUILL_TESTS_SUPPORT_EXPECT_REFUSED_H
#define QUILL_TESTS_SUPPORT_EXPECT_REFUSED_H

#include <gtest/gtest.h>

#include <string>

#include "fakes/fakes.h"

namespace quill::testing {

inline void expect_refused() {
  ASSERT_EQ(fakes::events().size(), 1u);
  EXPECT_EQ(fakes::events()[0].event, 17);
  for (const std::string &name : fakes::call_names())
    EXPECT_TRUE(name == "GETDBPERMIS" || name == "LogOBXEvent") << name;
}

}  // namespace quill::testing

#endif  // QUILL_TESTS_SUPPORT_EXPECT_REFUSED_H
