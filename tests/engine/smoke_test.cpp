/*
 * Warping a segment zero pixels wide must throw; any exception type passes.
 */
#include "engine/gore_engine.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

TEST(RowWarper, RefusesAnEmptySegment) {
  WarpTask task{RgbaImage(0, 4), {}};
  EXPECT_ANY_THROW(_warp_worker(task));
}

}  // namespace
}  // namespace pelorin
