/*
 * Checks that grouping puts a comma before each three digits of the whole part, counted from its
 * end, leaving a minus sign and any fraction untouched; Count does the same for integers.
 */
#include "common/count_text.h"

#include <gtest/gtest.h>

namespace {

TEST(CountText, GroupsTheWholePartInThrees) {
  struct Case {
    const char* number;
    const char* grouped;
  };
  const Case cases[] = {
      {"0", "0"},
      {"999", "999"},
      {"1000", "1,000"},
      {"34934", "34,934"},
      {"-1234", "-1,234"},
      {"-100", "-100"},
      {"1000000000.5", "1,000,000,000.5"},
      {"12345.6789", "12,345.6789"},  // only the whole part
  };
  for (const Case& c : cases) EXPECT_EQ(wh::Grouped(c.number), c.grouped) << c.number;
  EXPECT_EQ(wh::Count(300000000), "300,000,000");
}

}  // namespace
