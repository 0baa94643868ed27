#include "platform/image/premultiply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/image/premultiply_internal.h"

namespace pelorin {
namespace {

// Every colour value with every alpha in each channel, 65536 pixels, alpha
// changing fastest so that any run of pixels meets 0, 255 and values between.
std::vector<std::uint8_t> every_colour_with_every_alpha() {
  std::vector<std::uint8_t> pixels(65536 * 4);
  for (int i = 0; i < 65536; ++i) {
    const int a = i % 256;
    const int c = (i / 256 + 31 * a) % 256;
    pixels[i * 4 + 0] = static_cast<std::uint8_t>(c);
    pixels[i * 4 + 1] = static_cast<std::uint8_t>(255 - c);
    pixels[i * 4 + 2] = static_cast<std::uint8_t>((c * 7 + 3) % 256);
    pixels[i * 4 + 3] = static_cast<std::uint8_t>(a);
  }
  return pixels;
}

TEST(PremultiplyRow, EveryVariantRoundsEveryColourAndAlphaToNearest) {
  using Variant = void (*)(const std::uint8_t*, std::uint8_t*, int);
  const struct {
    const char* name;
    Variant run;
  } variants[] = {{"premultiply_row", premultiply_row},
                  {"scalar", premultiply_internal::premultiply_row_scalar}};
  const std::vector<std::uint8_t> in = every_colour_with_every_alpha();
  for (const auto& variant : variants) {
    std::vector<std::uint8_t> out(in.size());
    variant.run(in.data(), out.data(), 65536);
    for (std::size_t i = 0; i < in.size(); ++i) {
      const unsigned a = in[i | 3];
      // 255 is odd, so c * a / 255 is never halfway between two integers.
      const unsigned expected = i % 4 == 3 ? a : (in[i] * a + 127) / 255;
      ASSERT_EQ(out[i], expected) << variant.name << ": byte " << i % 4 << " of "
                                  << int(in[i]) << " at alpha " << a;
    }
  }
}

// Rows that start and end at every place around the four-pixel step, in
// place and not, with guard bytes after the row that neither may write.
TEST(PremultiplyRow, Sse2GivesTheScalarBytes) {
#if !defined(__SSE2__)
  GTEST_SKIP() << "this build has no SSE2 variant";
#else
  const std::vector<std::uint8_t> all = every_colour_with_every_alpha();
  for (int offset : {0, 1, 253}) {
    for (int count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 33, 65536 - 253}) {
      SCOPED_TRACE(std::to_string(count) + " pixels from pixel " + std::to_string(offset));
      const std::uint8_t* src = all.data() + offset * 4;
      const std::size_t bytes = static_cast<std::size_t>(count) * 4;
      std::vector<std::uint8_t> scalar(bytes + 16, 0xab);
      std::vector<std::uint8_t> simd(bytes + 16, 0xab);
      premultiply_internal::premultiply_row_scalar(src, scalar.data(), count);
      premultiply_internal::premultiply_row_sse2(src, simd.data(), count);
      EXPECT_TRUE(std::all_of(scalar.begin() + bytes, scalar.end(),
                              [](std::uint8_t b) { return b == 0xab; }));
      EXPECT_EQ(simd, scalar);
      std::vector<std::uint8_t> in_place(src, src + bytes);
      premultiply_internal::premultiply_row_sse2(in_place.data(), in_place.data(), count);
      EXPECT_TRUE(std::equal(in_place.begin(), in_place.end(), scalar.begin()));
    }
  }
#endif
}

}  // namespace
}  // namespace pelorin
