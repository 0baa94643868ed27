// Flattening in bands must give exactly what the image layer's compositing
// gives onto a filled canvas, band edges and a last short band included, and
// so must any run of rows flattened on its own,
// whether the bands get threads of their own or the calling thread does
// them all (a thread that could not start once ended the program).
#include "desktop/flatten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/parallel/thread_start.h"

namespace pelorin {
namespace {

// Every alpha from 0 to 255 and varied colours.
RgbaImage varied(int width, int height) {
  RgbaImage image(width, height);
  for (std::size_t i = 0; i < image.size_bytes(); ++i) {
    image.data()[i] = static_cast<std::uint8_t>((i * 37 + i / 4 * 11) % 256);
  }
  return image;
}

void expect_bands_give_one_composite() {
  const struct {
    int width, height;
  } sizes[] = {{1, 1}, {9, 31}, {40, 32}, {17, 33}, {5, 100}, {3, 0}};
  for (const auto& size : sizes) {
    for (const Rgba background : {Rgba{255, 255, 255, 255}, Rgba{0, 128, 0, 255}}) {
      SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) + " on " +
                   std::to_string(background.g));
      const RgbaImage image = varied(size.width, size.height);
      RgbaImage expected = filled_image(size.width, size.height, background);
      alpha_composite(expected, image);

      const RgbaImage flat = flatten_onto(image, background);
      ASSERT_EQ(flat.width(), size.width);
      ASSERT_EQ(flat.height(), size.height);
      EXPECT_TRUE(std::equal(flat.data(), flat.data() + flat.size_bytes(), expected.data()));

      const RgbImage rgb = flatten_onto_rgb(image, background);
      const RgbImage expected_rgb = to_rgb(expected);
      ASSERT_EQ(rgb.size_bytes(), expected_rgb.size_bytes());
      EXPECT_TRUE(std::equal(rgb.data(), rgb.data() + rgb.size_bytes(), expected_rgb.data()));

      // Any run of rows on its own, as the PNG encoder asks for them.
      const int top = size.height / 3;
      for (const int rows : {size.height - top, (size.height - top) / 2}) {
        std::vector<std::uint8_t> band(expected.stride() * rows);
        flatten_rows_onto(image, background, top, rows, band.data());
        EXPECT_TRUE(std::equal(band.begin(), band.end(), expected.row(top))) << rows << " rows";
      }
    }
  }
}

TEST(FlattenTest, BandsGiveTheSameAsOneComposite) {
  using Failure = parallel::ThreadStartLimit::Failure;
  const struct {
    const char* name;
    std::optional<int> allowed;
    Failure failure;
  } starts[] = {{"threads start", std::nullopt, Failure::kNoThreads},
                {"no thread starts", 0, Failure::kNoThreads},
                {"no memory for a thread", 0, Failure::kOutOfMemory},
                {"one thread starts", 1, Failure::kNoThreads}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    std::optional<parallel::ThreadStartLimit> limit;
    if (start.allowed) limit.emplace(*start.allowed, start.failure);
    expect_bands_give_one_composite();
  }
}

}  // namespace
}  // namespace pelorin
