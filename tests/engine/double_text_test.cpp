// The factor in the conversion's diagnostic lines is written as Python
// writes a float: the shortest text that reads back as the same double.
#include "engine/double_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace pelorin {
namespace {

TEST(ShortestDoubleText, WritesDoublesAsTheDiagnosticsShowThem) {
  const std::pair<double, const char*> cases[] = {
      {1.0, "1.0"},         {0.5, "0.5"},          {1.0126582278481013, "1.0126582278481013"},
      {0.0001, "0.0001"},   {0.00001, "1e-05"},    {1.5e-7, "1.5e-07"},
      {1e15, "1000000000000000.0"}, {1e16, "1e+16"}, {1.5e300, "1.5e+300"},
      {123.456, "123.456"}, {-0.0, "-0.0"},        {-2.5, "-2.5"},
      {INFINITY, "inf"},    {NAN, "nan"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(shortest_double_text(value), text);
}

}  // namespace
}  // namespace pelorin
