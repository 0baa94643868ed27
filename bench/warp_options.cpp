/*
 * Turns the words of a benchmark command line into one options record, then supplies the picture
 * to work on and writes the result. Parsing comes first: its final checks leave exactly one
 * picture source set, and load_input() relies on that when it chooses between decoding a file and
 * drawing a picture. Malformed values surface as std::invalid_argument with the option's name in
 * the text, ready for the command to print. No state is kept between calls.
 */
#include "bench/warp_options.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "platform/image/image_file.h"

namespace pelorin::bench {
namespace {

double parse_double(std::string_view option, const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // The first test catches text with no number at all, the empty text included; the second catches
  // a tail, as in "1.5x".
  if (end == text || *end != '\0') {
    throw std::invalid_argument(std::string(option) + ": not a number: " + text);
  }
  return value;
}

int parse_int(std::string_view option, std::string_view text) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value too large for int sets ec and is refused, not clipped. The end check refuses "12a".
  if (ec != std::errc() || end != text.data() + text.size()) {
    throw std::invalid_argument(std::string(option) + ": not an integer: " + std::string(text));
  }
  return value;
}

std::pair<int, int> parse_size(const char* text) {
  const std::string_view s = text;
  const std::size_t x = s.find('x');
  if (x == std::string_view::npos) throw std::invalid_argument("--synthetic: expected WxH, got " + std::string(s));
  // "1920x960" splits at index 4 into 1920 and 960. A second 'x' stays in the height part and is
  // refused there, as is an empty part.
  return {parse_int("--synthetic", s.substr(0, x)), parse_int("--synthetic", s.substr(x + 1))};
}

}  // namespace

WarpOptions parse_warp_options(int argc, char** argv) {
  WarpOptions o;
  WarpValues& v = o.values;
  // Starts at 0, so `argv` must begin after the program and command names; either would be taken
  // as the input file.
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) throw std::invalid_argument(std::string(arg) + " needs a value");
      // Advances the loop's own index, so the value is not read again as an option. `arg` still
      // views the option's name for error texts, and "--bias -0.5" works because the next word is
      // taken as it stands.
      return argv[++i];
    };
    if (arg == "--synthetic") o.synthetic = parse_size(value());
    else if (arg == "--out") o.output = value();
    else if (arg == "--gores") o.gores = parse_int(arg, value());
    else if (arg == "--mode") v.mode = value();
    else if (arg == "--strength") v.strength = parse_double(arg, value());
    else if (arg == "--bias") v.bias = parse_double(arg, value());
    else if (arg == "--p1") v.p1 = parse_double(arg, value());
    else if (arg == "--p2") v.p2 = parse_double(arg, value());
    else if (arg == "--flat-center") v.flat_center = parse_double(arg, value());
    else if (arg == "--slope-width") v.slope_width = parse_double(arg, value());
    else if (arg == "--min-row-width") v.min_row_width = parse_double(arg, value());
    else if (arg == "--invert") v.invert = true;
    else if (arg == "--frequency") v.frequency = parse_double(arg, value());
    else if (arg == "--f-top") v.f_top = parse_double(arg, value());
    else if (arg == "--f-bottom") v.f_bottom = parse_double(arg, value());
    else if (arg == "--highres") o.highres = true;
    else if (arg == "--repeat") o.repeat = parse_int(arg, value());
    else if (arg == "--pss") o.pss = true;
    else if (arg == "--stages") o.stages = true;
    else if (!arg.starts_with("--") && o.input.empty()) o.input = arg;
    else throw std::invalid_argument("unknown option " + std::string(arg));
  }
  // The two sides are equal when both sources are given or neither is, so exactly one passes.
  if (o.input.empty() == !o.synthetic) {
    throw std::invalid_argument("give either an input file or --synthetic WxH");
  }
  if (o.repeat < 1) throw std::invalid_argument("--repeat: at least 1");
  return o;
}

RgbaImage load_input(const WarpOptions& options) {
  if (!options.synthetic) return decode_image_file(options.input).to_rgba();
  const auto [width, height] = *options.synthetic;
  // The loops below must write all four bytes of each pixel, since nothing else fills this memory.
  RgbaImage image = RgbaImage::uninitialized(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = image.row(y);
    for (int x = 0; x < width; ++x, p += 4) {
      // Runs from 0 at the left edge to 255 at the right; max() avoids dividing by zero when the
      // picture is one pixel wide.
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1, width - 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1, height - 1));
      p[2] = static_cast<std::uint8_t>((x / 16 + y / 16) % 2 == 0 ? 40 : 220);
      // Mostly opaque, with bands of partial and no coverage.
      const int band = (x + 2 * y) % 97;
      // Within each 97-pixel period, 0 to 69 are opaque, 70 to 89 climb from 0 to 228 in steps of
      // 12, and 90 to 96 are clear.
      p[3] = static_cast<std::uint8_t>(band < 70 ? 255 : band < 90 ? (band - 70) * 12 : 0);
    }
  }
  return image;
}

void save_output(const WarpOptions& options, const RgbaImage& image) {
  if (!options.output.empty()) encode_png_file(options.output, image, Dpi{300.0, 300.0});
}

}  // namespace pelorin::bench
