#include "platform/image/image_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/image/compose.h"
#include "tests/folders.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing_support::file_bytes;

class ImageFileTest : public ::testing::Test {
 protected:
  testing_support::TempDir folder_{"image_file"};
  const fs::path& dir_ = folder_.path();
};

// Each channel changes differently with x and y, so swapped axes or channels show up. The casts
// wrap modulo 256. At 13 by 7 pixels alpha runs from 255 down to 219, so the round trip also
// covers translucent pixels.
RgbaImage gradient(int w, int h) {
  RgbaImage image(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      p[0] = static_cast<std::uint8_t>(x * 17);
      p[1] = static_cast<std::uint8_t>(y * 29);
      p[2] = static_cast<std::uint8_t>(x * y);
      p[3] = static_cast<std::uint8_t>(255 - x * 3);
    }
  }
  return image;
}

TEST_F(ImageFileTest, PngRoundTripKeepsPixelsAndResolution) {
  const RgbaImage image = gradient(13, 7);
  const fs::path path = dir_ / "out.png";
  // The two resolutions differ so that an exchange of x and y would be noticed.
  encode_png_file(path, image, {300.0, 72.0});
  const DecodedImage decoded = decode_image_file(path);
  EXPECT_EQ(decoded.format(), ImageFormat::kPng);
  EXPECT_EQ(decoded.width(), 13);
  EXPECT_EQ(decoded.height(), 7);
  ASSERT_TRUE(decoded.dpi().has_value());
  // 300 dpi is stored as 11811 pixels per metre and reads back as 299.9994.
  EXPECT_DOUBLE_EQ(decoded.dpi()->x, 11811 * 0.0254);
  // 72 / 0.0254 is 2834.6, which is stored as 2835 and reads back as 72.009.
  EXPECT_DOUBLE_EQ(decoded.dpi()->y, 2835 * 0.0254);
  EXPECT_FALSE(decoded.tiff_tags().has_value());
  const RgbaImage back = decoded.to_rgba();
  // The sizes must agree before the comparison below, which reads as many bytes from the copy as
  // the original has.
  ASSERT_EQ(back.size_bytes(), image.size_bytes());
  EXPECT_TRUE(std::equal(image.data(), image.data() + image.size_bytes(), back.data()));

  // RGB: opaque on reading.
  encode_png_file(path, to_rgb(image), {0.0, 0.0});
  const RgbaImage opaque = decode_image_file(path).to_rgba();
  EXPECT_EQ(opaque.pixel(4, 5)[0], image.pixel(4, 5)[0]);
  // The source alpha here is 255 - 4 * 3 = 243, so 255 shows that the channel was dropped on
  // writing, while red stays at 68, unblended.
  EXPECT_EQ(opaque.pixel(4, 5)[3], 255);
}

TEST_F(ImageFileTest, JpegRoundTripKeepsTheRoundedResolution) {
  struct Case {
    Dpi written;
    Dpi read;
  };
  const Case cases[] = {
      {{72.0, 72.0}, {72.0, 72.0}},
      {{299.9994, 150.5}, {300.0, 151.0}},  // rounded to whole dots per inch
      {{0.0, -5.0}, {0.0, 0.0}},
      {{1e9, 70000.0}, {65535.0, 65535.0}},  // the most a JFIF density holds
  };
  // JPEG is lossy, but a flat colour has no detail to lose, so a tolerance of 3 per channel is
  // enough below.
  const RgbaImage image = filled_image(24, 16, {30, 160, 220, 255});
  const fs::path path = dir_ / "out.jpg";
  for (const Case& c : cases) {
    encode_jpeg_file(path, to_rgb(image), c.written);
    const DecodedImage decoded = decode_image_file(path);
    EXPECT_EQ(decoded.format(), ImageFormat::kJpeg);
    // A density of zero still comes back as a value, not as an absent resolution.
    ASSERT_TRUE(decoded.dpi().has_value());
    EXPECT_EQ(*decoded.dpi(), c.read);
    const RgbaImage back = decoded.to_rgba();
    ASSERT_EQ(back.width(), 24);
    const std::uint8_t* p = back.pixel(11, 7);
    EXPECT_NEAR(p[0], 30, 3);
    EXPECT_NEAR(p[1], 160, 3);
    EXPECT_NEAR(p[2], 220, 3);
    EXPECT_EQ(p[3], 255);
  }
}

TEST_F(ImageFileTest, PngResolutionIsClampedToWhatPhysHolds) {
  const fs::path path = dir_ / "clamped.png";
  encode_png_file(path, filled_image(2, 2, {1, 2, 3, 4}), {-3.0, 1e12});
  const DecodedImage decoded = decode_image_file(path);
  ASSERT_TRUE(decoded.dpi().has_value());
  EXPECT_EQ(decoded.dpi()->x, 0.0);
  // PNG limits its four-byte integers to 2147483647, here pixels per metre, so the huge request
  // reads back as about 54.5 million dpi. The negative one became 0.
  EXPECT_DOUBLE_EQ(decoded.dpi()->y, 2147483647 * 0.0254);
}

TEST_F(ImageFileTest, ContentDecidesTheFormatNotTheName) {
  const fs::path path = dir_ / "really_a_png.jpg";
  encode_png_file(path, gradient(3, 3), {96.0, 96.0});
  EXPECT_EQ(decode_image_file(path).format(), ImageFormat::kPng);

  const fs::path text = dir_ / "notes.png";
  std::ofstream(text) << "not a picture at all";
  try {
    decode_image_file(text);
    FAIL() << "a text file was accepted";
  } catch (const std::runtime_error& e) {
    // The whole message is compared, so a change of its wording or its quotes has to be made here
    // too.
    EXPECT_EQ(std::string(e.what()), "cannot identify image file '" + text.string() + "'");
  }
  EXPECT_THROW(decode_image_file(dir_ / "missing.png"), std::runtime_error);
}

TEST_F(ImageFileTest, AFailedSaveKeepsTheOldFile) {
  const fs::path path = dir_ / "keep.png";
  encode_png_file(path, gradient(5, 5), {300.0, 300.0});
  const std::string before = file_bytes(path);
  // An image without pixels cannot be encoded: libpng refuses a zero width.
  EXPECT_THROW(encode_png_file(path, RgbaImage(0, 4), {300.0, 300.0}), std::runtime_error);
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "a temporary file was left behind";
}

}  // namespace
}  // namespace pelorin
