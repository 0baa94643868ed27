#include "platform/image/rgba_image.h"

#include <gtest/gtest.h>

#include "platform/image/compose.h"

namespace pelorin {
namespace {

TEST(RgbaImage, MovesWithoutCopyingAndClonesOnRequest) {
  RgbaImage a = filled_image(4, 2, {1, 2, 3, 4});
  const std::uint8_t* pixels = a.data();
  RgbaImage b = std::move(a);
  EXPECT_EQ(b.data(), pixels);
  EXPECT_TRUE(a.empty());
  RgbaImage c = b.clone();
  EXPECT_NE(c.data(), b.data());
  EXPECT_EQ(c.pixel(3, 1)[3], 4);
}

}  // namespace
}  // namespace pelorin
