// The fast PNG decoder held to libpng: the same pixels whenever it claims a
// file, and whenever it declines one, the file opens or is refused exactly
// as libpng alone decides.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/parallel/thread_start.h"
#include "tests/platform/image/png_bytes.h"
#include "tests/platform/image/png_outcomes.h"
#include "tests/platform/image/scratch_dir.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

using PngDecodeTest = ScratchDirTest;

// Filtered rows for a picture of `channels` 8-bit samples: row y has filter
// type (first_filter + y) % 5 (every byte sequence is valid data for every
// filter), samples of gentle slopes with noise in the low bits, so that
// deflate finds both matches and literals.
std::string filtered_rows(int width, int height, int channels, int first_filter = 0) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(height) * (1 + width * channels));
  std::uint32_t seed = 1;
  for (int y = 0; y < height; ++y) {
    raw.push_back(static_cast<char>((first_filter + y) % 5));
    for (int i = 0; i < width * channels; ++i) {
      seed = seed * 1664525u + 1013904223u;
      raw.push_back(static_cast<char>((i / 7 + y / 3) * 5 + (seed >> 29)));
    }
  }
  return raw;
}

int channels_of(int color_type) {
  switch (color_type) {
    case 0: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 4;
  }
}

void expect_fast_equals_libpng(const fs::path& path) {
  const std::optional<RgbaImage> fast = decode_fast_only(path);
  ASSERT_TRUE(fast.has_value()) << "the fast decoder declined the file";
  const DecodeOutcome libpng = decode_with_libpng_only(path);
  ASSERT_TRUE(libpng.image.has_value()) << libpng.error;
  EXPECT_TRUE(same_pixels(*fast, *libpng.image)) << "the pixels differ";
  expect_same_outcome(decode_publicly(path), libpng);
}

TEST_F(PngDecodeTest, FastDecoderGivesLibpngsPixelsForEveryLayoutFilterAndStream) {
  struct Case {
    const char* name;
    int color_type;
    int width, height;
    int first_filter = 0;  // of the first row, which has only zeros above it
    int level = 6, window_bits = 15, strategy = Z_DEFAULT_STRATEGY;
    std::vector<std::size_t> pieces = {};
  };
  const Case cases[] = {
      {"grey", 0, 17, 11, 1},
      {"grey + alpha", 4, 17, 11, 2},
      {"RGB", 2, 17, 11, 3},
      {"RGBA", 6, 17, 11, 4},
      {"one pixel", 6, 1, 1, 4},
      {"one column", 2, 1, 12},
      {"one row", 4, 40, 1, 3},
      {"RGB, rows of odd length", 2, 33, 10, 4},
      {"stored blocks", 2, 20, 10, 0, 0},
      {"fixed Huffman codes", 6, 20, 10, 0, 6, 15, Z_FIXED},
      {"a 512-byte window the data fits in", 0, 20, 20, 0, 6, 9},
      {"IDAT chunks of 1 byte", 4, 9, 9, 0, 6, 15, Z_DEFAULT_STRATEGY, {1}},
      {"empty IDAT chunks between short ones", 2, 9, 9, 0, 6, 15, Z_DEFAULT_STRATEGY,
       {0, 3, 0, 0, 7}},
      // Many blocks of rows on their way from one thread to the other.
      {"tall RGBA", 6, 1000, 4000, 0, 1},
      {"tall grey", 0, 3000, 3000, 0, 1, 15, Z_DEFAULT_STRATEGY, {65536}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string raw =
        filtered_rows(c.width, c.height, channels_of(c.color_type), c.first_filter);
    const fs::path path = write(
        "in.png", png_file(png_ihdr(c.width, c.height, 8, c.color_type),
                           zlib_stream(raw, c.level, c.window_bits, c.strategy), c.pieces));
    expect_fast_equals_libpng(path);
  }
}

// Blank pictures compress so well that the stream's last bytes are taken in
// well before its last rows come out: with a block of rows (2 MiB, 2046 rows
// of this width) ending in that stretch, the rest must come out of what
// ISA-L holds, as no more input is to be had.
TEST_F(PngDecodeTest, FastDecoderFinishesAStreamWhoseInputEndsBeforeItsRows) {
  constexpr int kWidth = 256;
  for (int height = 2040; height <= 2055; ++height) {
    SCOPED_TRACE(height);
    const std::string raw(static_cast<std::size_t>(height) * (1 + kWidth * 4), '\0');
    expect_fast_equals_libpng(
        write("blank.png", png_file(png_ihdr(kWidth, height, 8, 6), zlib_stream(raw, 9))));
  }
}

TEST_F(PngDecodeTest, FastDecoderDeclinesAnythingUnusualAndLibpngDecides) {
  constexpr int kWidth = 23, kHeight = 17, kColorType = 2;
  const std::string ihdr = png_ihdr(kWidth, kHeight, 8, kColorType);
  const std::string raw = filtered_rows(kWidth, kHeight, 3);
  const std::string stream = zlib_stream(raw);
  const std::vector<std::size_t> pieces = {100};
  const std::string good = png_file(ihdr, stream, pieces);
  expect_fast_equals_libpng(write("good.png", good));

  const std::string row_too_many = raw + raw.substr(0, 1 + kWidth * 3);
  std::string unknown_filter = raw;
  unknown_filter[3 * (1 + kWidth * 3)] = 5;
  std::string big_window = stream;
  big_window[0] = static_cast<char>(0x88);
  big_window[1] = static_cast<char>(31 - (0x88 * 256) % 31);
  std::string with_dictionary;
  {
    z_stream z{};
    deflateInit(&z, 6);
    deflateSetDictionary(&z, reinterpret_cast<const Bytef*>("RGB"), 3);
    with_dictionary.resize(deflateBound(&z, raw.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(with_dictionary.data());
    z.avail_out = static_cast<uInt>(with_dictionary.size());
    deflate(&z, Z_FINISH);
    with_dictionary.resize(z.total_out);
    deflateEnd(&z);
  }
  std::string bad_crc = good;
  const std::size_t second_idat_crc = 8 + 25 + (12 + 100) + 8 + 100;
  bad_crc[second_idat_crc] ^= 1;
  std::string text_between = png_file(ihdr, stream.substr(0, 100), pieces);
  text_between.resize(text_between.size() - 12);  // IEND
  text_between += png_chunk("tEXt", std::string("Comment\0x", 9)) +
                   png_chunk("IDAT", stream.substr(100)) + png_chunk("IEND", "");

  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"an IDAT chunk's CRC is wrong", bad_crc},
      {"the Adler-32 is wrong",
       png_file(ihdr, stream.substr(0, stream.size() - 1) + static_cast<char>(stream.back() ^ 1),
                pieces)},
      {"the stream is cut short", png_file(ihdr, stream.substr(0, stream.size() - 9), pieces)},
      {"the stream holds a row too many", png_file(ihdr, zlib_stream(row_too_many), pieces)},
      {"the stream holds a row too few",
       png_file(ihdr, zlib_stream(raw.substr(0, raw.size() - (1 + kWidth * 3))), pieces)},
      {"bytes follow the stream in its chunk", png_file(ihdr, stream + "xyz", pieces)},
      {"an unknown filter type", png_file(ihdr, zlib_stream(unknown_filter), pieces)},
      {"another chunk between the IDAT chunks", text_between},
      {"a window over 32 KiB", png_file(ihdr, big_window, pieces)},
      {"a preset dictionary", png_file(ihdr, with_dictionary, pieces)},
      {"a 512-byte window the rows outgrow", png_file(ihdr, zlib_stream(raw, 6, 9), pieces)},
      {"the file ends inside the image data", good.substr(0, good.size() - 12 - 60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = write("case.png", c.file);
    EXPECT_FALSE(decode_fast_only(path).has_value()) << "the fast decoder claimed the file";
    expect_same_outcome(decode_publicly(path), decode_with_libpng_only(path));
  }
}

TEST_F(PngDecodeTest, FastDecoderDoesWithoutItsHelperThread) {
  using Failure = parallel::ThreadStartLimit::Failure;
  const fs::path path = write(
      "tall.png", png_file(png_ihdr(900, 3000, 8, 6), zlib_stream(filtered_rows(900, 3000, 4), 1)));
  for (const Failure failure : {Failure::kNoThreads, Failure::kOutOfMemory}) {
    SCOPED_TRACE(failure == Failure::kNoThreads ? "no threads" : "no memory for a thread");
    const parallel::ThreadStartLimit limit(0, failure);
    expect_fast_equals_libpng(path);
  }
}

}  // namespace
}  // namespace pelorin
