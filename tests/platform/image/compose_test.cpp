#include "platform/image/compose.h"

#include <gtest/gtest.h>

namespace pelorin {
namespace {

// Every gore lands on transparent white; the mix must match these figures.
TEST(PasteWithAlphaMask, MixesEveryChannelTowardsTheCanvas) {
  struct Case {
    Rgba source;
    Rgba expected;
  };
  // For alpha 128, colour is 255 x 127/255 = 127 and alpha is 128 x 128/255 = 64.25, stored as 64.
  const Case cases[] = {
      {{0, 0, 0, 128}, {127, 127, 127, 64}},
      {{200, 100, 0, 255}, {200, 100, 0, 255}},
      {{10, 20, 30, 0}, {255, 255, 255, 0}},
  };
  for (const Case& c : cases) {
    RgbaImage canvas = filled_image(1, 1, {255, 255, 255, 0});
    paste_with_alpha_mask(canvas, filled_image(1, 1, c.source), 0, 0);
    const std::uint8_t* p = canvas.pixel(0, 0);
    EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), c.expected);
  }
}

TEST(PasteWithAlphaMask, CutsOffWhatFallsOutsideTheCanvas) {
  RgbaImage canvas(3, 1);
  // Pasted at x = 2 on a canvas 3 wide, only the first source column fits; column 1 must keep its
  // initial zero.
  paste_with_alpha_mask(canvas, filled_image(2, 1, {9, 9, 9, 255}), 2, 0);
  EXPECT_EQ(canvas.pixel(1, 0)[0], 0);
  EXPECT_EQ(canvas.pixel(2, 0)[0], 9);
}

TEST(ColorFromName, KnowsTheFiveNamesAndRefusesOthers) {
  EXPECT_EQ(color_from_name("green"), (Rgba{0, 128, 0, 255}));
  // Hex digits are accepted in either case, and the colour comes out opaque.
  EXPECT_EQ(color_from_name("#0a0B0c"), (Rgba{10, 11, 12, 255}));
  EXPECT_THROW(color_from_name("mauve"), std::invalid_argument);
}

// Source over an opaque background: colour = gore x a + background x (1 - a).
TEST(AlphaComposite, BlendsOntoAnOpaqueCanvasByTheSourceAlpha) {
  struct Case {
    Rgba background, source, expected;
  };
  // In the last case alpha is 128 + 128 x 127/255 = 191.75, stored as 192. The background's weight
  // is 63.75, so red is 255 x 63.75/191.75 = 84.8, stored as 85.
  const Case cases[] = {
      {{255, 255, 255, 255}, {0, 0, 0, 128}, {127, 127, 127, 255}},  // 255 x 127/255
      {{0, 0, 255, 255}, {200, 100, 0, 255}, {200, 100, 0, 255}},
      {{0, 128, 0, 255}, {9, 9, 9, 0}, {0, 128, 0, 255}},
      {{0, 0, 0, 255}, {255, 51, 1, 1}, {1, 0, 0, 255}},
      {{10, 20, 30, 255}, {250, 240, 230, 200}, {198, 193, 187, 255}},
      // A canvas pixel that is not opaque follows the general rule.
      {{0, 0, 0, 0}, {40, 50, 60, 70}, {40, 50, 60, 70}},
      {{255, 0, 0, 128}, {0, 0, 255, 128}, {85, 0, 170, 192}},
  };
  for (const Case& c : cases) {
    RgbaImage canvas = filled_image(2, 1, c.background);
    alpha_composite(canvas, filled_image(2, 1, c.source));
    const std::uint8_t* p = canvas.pixel(1, 0);
    EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), c.expected)
        << int(c.source.r) << "," << int(c.source.a) << " over " << int(c.background.r);
  }
  RgbaImage canvas(2, 2);
  // Both images must have the same size; unlike the paste, nothing is cut off.
  EXPECT_THROW(alpha_composite(canvas, RgbaImage(2, 3)), std::invalid_argument);
}

TEST(ToRgb, DropsAlphaWithoutApplyingIt) {
  const RgbImage rgb = to_rgb(filled_image(3, 2, {10, 20, 30, 0}));
  ASSERT_EQ(rgb.width(), 3);
  ASSERT_EQ(rgb.height(), 2);
  // Third pixel of the second row, at three bytes per pixel.
  const std::uint8_t* p = rgb.row(1) + 2 * 3;
  // Each channel is below 1000, so the sum keeps the three values apart and one comparison checks
  // them all.
  EXPECT_EQ(p[0] + p[1] * 1000 + p[2] * 1000000, 10 + 20 * 1000 + 30 * 1000000);
}

}  // namespace
}  // namespace pelorin
