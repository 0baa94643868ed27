#include "platform/image/image_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <type_traits>

namespace pelorin {
namespace {

// Read-only pixels stay read-only: no view writes through a const image or
// a read-only view.
static_assert(std::is_convertible_v<const RgbaImage&, RgbaView>);
static_assert(std::is_convertible_v<RgbaImage&, MutableRgbaView>);
static_assert(std::is_convertible_v<MutableRgbaView, RgbaView>);
static_assert(!std::is_constructible_v<MutableRgbaView, const RgbaImage&>);
static_assert(!std::is_constructible_v<MutableRgbaView, RgbaView>);

RgbaImage numbered(int width, int height) {
  RgbaImage image(width, height);
  for (std::size_t i = 0; i < image.size_bytes(); ++i) {
    image.data()[i] = static_cast<std::uint8_t>(i);
  }
  return image;
}

TEST(ImageView, BandsBorrowTheImagesRows) {
  RgbaImage image = numbered(3, 5);
  const RgbaView band = RgbaView(image).band(1, 3);
  EXPECT_EQ(band.data(), image.row(1));
  EXPECT_EQ(band.width(), 3);
  EXPECT_EQ(band.height(), 3);
  EXPECT_EQ(band.pixel(2, 1), image.pixel(2, 2));
  EXPECT_EQ(band.band(1, 2).row(1), image.row(3));
  EXPECT_TRUE(RgbaView(image).band(5, 0).empty());

  MutableRgbaView(image).band(4, 1).pixel(1, 0)[2] = 200;
  EXPECT_EQ(image.pixel(1, 4)[2], 200);

  const RgbaImage copy = band.clone();
  ASSERT_EQ(copy.height(), 3);
  EXPECT_NE(copy.data(), band.data());
  EXPECT_TRUE(std::equal(copy.data(), copy.data() + copy.size_bytes(), image.row(1)));
}

TEST(ImageView, RefusesABandOutsideItsRows) {
  const RgbaImage image = numbered(3, 5);
  const struct {
    int top, rows;
  } outside[] = {{-1, 1}, {0, 6}, {4, 2}, {0, -1}, {6, 0}, {1, INT_MAX}};
  for (const auto& band : outside) {
    EXPECT_THROW(RgbaView(image).band(band.top, band.rows), std::out_of_range)
        << band.rows << " rows from row " << band.top;
  }
}

}  // namespace
}  // namespace pelorin
