// The PNG encoder against libpng with its default settings: a picture of one
// band is libpng's file byte for byte; in several bands the zlib stream holds
// libpng's filtered rows exactly (so its filter choice), compresses within 1 %
// of libpng's size, and reads back through libpng, ImageMagick and pngcheck,
// whatever the band edges and however many threads start.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/image/image_codecs.h"
#include "platform/image/image_file.h"
#include "platform/parallel/thread_start.h"
#include "tests/command_output.h"
#include "tests/folders.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing_support::command_output;
using testing_support::file_bytes;

struct Picture {
  int width = 0;
  int height = 0;
  int channels = 4;
  std::vector<std::uint8_t> pixels;
  std::size_t stride() const { return static_cast<std::size_t>(width) * channels; }
};

std::uint32_t hash(std::uint32_t v) {
  v ^= v >> 16;
  v *= 0x7feb352du;
  v ^= v >> 15;
  v *= 0x846ca68bu;
  return v ^ (v >> 16);
}

// Rows of five kinds in turn, so that libpng picks every filter somewhere:
// noise, horizontal ramps, rows like the one above, smooth slopes, flat colour.
Picture varied(int width, int height, int channels, std::uint32_t seed = 1) {
  Picture p{width, height, channels, std::vector<std::uint8_t>(
                                         static_cast<std::size_t>(width) * height * channels)};
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = p.pixels.data() + p.stride() * y;
    const int kind = static_cast<int>((y / 3 + seed) % 5);
    for (std::size_t i = 0; i < p.stride(); ++i) {
      const std::uint32_t noise = hash(seed * 7919u + y * 104729u + static_cast<std::uint32_t>(i));
      const int x = static_cast<int>(i / channels);
      int v = 0;
      switch (kind) {
        case 0: v = static_cast<int>(noise); break;
        case 1: v = x * 3 + static_cast<int>(i % channels) * 50 + static_cast<int>(noise % 3); break;
        case 2: v = y > 0 ? row[i - p.stride()] + static_cast<int>(noise % 5) - 2 : 9; break;
        case 3: v = (x * 5 + y * 7) / 4 + static_cast<int>(i % channels) * 20; break;
        default: v = 40 + static_cast<int>(i % channels) * 60; break;
      }
      row[i] = static_cast<std::uint8_t>(v);
    }
  }
  return p;
}

// A few rows of texture repeated all the way down: each band finds its
// matches only in the band before it, so a band without its dictionary shows.
Picture repeating(int width, int height) {
  Picture p{width, height, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
  for (int y = 0; y < height; ++y) {
    for (std::size_t i = 0; i < p.stride(); ++i) {
      p.pixels[p.stride() * y + i] = static_cast<std::uint8_t>(hash((y % 5) * 65537u + i) % 97);
    }
  }
  return p;
}

PngRows rows_of(const Picture& p) {
  return [&p](int top, int, std::vector<std::uint8_t>&) {
    return p.pixels.data() + p.stride() * top;
  };
}

// What write_png writes into a stream; band_rows 0 is its own choice.
std::string ours(const Picture& p, Dpi dpi, int band_rows = 0) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = ::open_memstream(&buffer, &size);
  try {
    write_png(memory, "picture.png", p.width, p.height, p.channels, rows_of(p), dpi, band_rows);
  } catch (...) {
    std::fclose(memory);
    std::free(buffer);
    throw;
  }
  std::fclose(memory);
  std::string bytes(buffer, size);
  std::free(buffer);
  return bytes;
}

void append(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

bool guarded_libpng_write(png_structp png, png_infop info, png_bytepp rows, const Picture& p,
                          png_uint_32 x_ppm, png_uint_32 y_ppm) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, p.width, p.height, 8,
               p.channels == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, x_ppm, y_ppm, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

// The file plain libpng writes with every setting at its default.
std::string libpngs(const Picture& p, png_uint_32 x_ppm = 11811, png_uint_32 y_ppm = 11811) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &bytes, append, nullptr);
  std::vector<png_bytep> rows(p.height);
  for (int y = 0; y < p.height; ++y) {
    rows[y] = const_cast<png_bytep>(p.pixels.data() + p.stride() * y);
  }
  const bool ok = guarded_libpng_write(png, info, rows.data(), p, x_ppm, y_ppm);
  png_destroy_write_struct(&png, &info);
  if (!ok) throw std::runtime_error("libpng could not write the reference");
  return bytes;
}

struct Chunk {
  std::string type;
  std::string data;
};

std::uint32_t u32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<unsigned char>(s[at + 3]);
}

std::vector<Chunk> chunks(const std::string& png) {
  std::vector<Chunk> out;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = u32(png, at);
    out.push_back({png.substr(at + 4, 4), png.substr(at + 8, length)});
    at += 12 + length;
  }
  return out;
}

// The IDAT data inflated: the filtered rows, each after its filter type byte.
// Inflating checks the Adler-32 and the end of the stream as well.
std::string filtered_rows(const std::string& png) {
  std::string stream;
  for (const Chunk& c : chunks(png)) {
    if (c.type == "IDAT") stream += c.data;
  }
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  int code = Z_OK;
  while (code == Z_OK) {
    char buffer[65536];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    code = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(code, Z_STREAM_END) << (z.msg != nullptr ? z.msg : "");
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the zlib stream";
  inflateEnd(&z);
  return out;
}

class PngEncodeTest : public ::testing::Test {
 protected:
  testing_support::TempDir folder_{"png_encode"};
  const fs::path& dir_ = folder_.path();

  // Everything a reader of the file can check: pngcheck finds nothing wrong,
  // the chunks are libpng's (IHDR, pHYs, IDAT..., IEND), and libpng (our
  // decoder) and ImageMagick both read the picture's own pixels back.
  void expect_reads_back(const std::string& png, const Picture& p) {
    const fs::path path = dir_ / "check.png";
    std::ofstream(path, std::ios::binary) << png;
    EXPECT_EQ(command_output("pngcheck -q " + path.string() + " && echo clean"), "clean");

    const std::vector<Chunk> list = chunks(png);
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list[0].type, "IHDR");
    EXPECT_EQ(list[1].type, "pHYs");
    for (std::size_t i = 2; i + 1 < list.size(); ++i) EXPECT_EQ(list[i].type, "IDAT") << i;
    EXPECT_EQ(list.back().type, "IEND");

    const RgbaImage decoded = decode_image_file(path).to_rgba();
    ASSERT_EQ(decoded.width(), p.width);
    ASSERT_EQ(decoded.height(), p.height);
    std::vector<std::uint8_t> rgba;
    for (std::size_t i = 0; i < p.pixels.size(); i += p.channels) {
      rgba.insert(rgba.end(), p.pixels.begin() + i, p.pixels.begin() + i + 3);
      rgba.push_back(p.channels == 4 ? p.pixels[i + 3] : 255);
    }
    EXPECT_TRUE(std::equal(rgba.begin(), rgba.end(), decoded.data())) << "our decoder";

    const fs::path raw = dir_ / "check.raw";
    const std::string map = p.channels == 4 ? "rgba:" : "rgb:";
    command_output("convert " + path.string() + " -depth 8 " + map + raw.string());
    EXPECT_TRUE(file_bytes(raw) ==
                std::string(reinterpret_cast<const char*>(p.pixels.data()), p.pixels.size()))
        << "ImageMagick";
  }
};

TEST_F(PngEncodeTest, OneBandIsLibpngsFileByteForByte) {
  const struct {
    int width, height, channels;
    Dpi dpi;
    png_uint_32 x_ppm, y_ppm;  // round(dpi / 0.0254), clamped to what pHYs holds
  } cases[] = {
      {1, 1, 4, {300.0, 72.0}, 11811, 2835},  // one filter (None) and the smallest window
      {1, 1, 3, {0.5, 0.0}, 20, 0},
      {9, 1, 4, {-3.0, 1e12}, 0, 2147483647},  // one row: None or Sub
      {1, 9, 3, {std::nan(""), 96.0}, 0, 3780},  // one column: None or Up
      {13, 7, 3, {300.0, 300.0}, 11811, 11811},
      {64, 64, 4, {300.0, 300.0}, 11811, 11811},  // past 16 KiB: the full window
      {300, 200, 4, {299.9994, 300.0}, 11811, 11811},  // several IDAT chunks
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " x " +
                 std::to_string(c.channels));
    const Picture p = varied(c.width, c.height, c.channels);
    const std::string png = ours(p, c.dpi);
    EXPECT_TRUE(png == libpngs(p, c.x_ppm, c.y_ppm));
    expect_reads_back(png, p);
  }
}

TEST_F(PngEncodeTest, BandsKeepLibpngsFilteredRows) {
  const struct {
    const char* name;
    int width, height, channels, band_rows;
  } cases[] = {
      {"one row a band", 40, 30, 4, 1},
      {"a short last band", 33, 50, 3, 7},
      {"bands smaller than the window: it reaches several back", 50, 300, 3, 7},
      {"rows wider than the window", 9000, 5, 4, 1},
      {"two bands of one row", 20, 2, 4, 1},
      {"the encoder's own bands", 1024, 700, 4, 0},
  };
  std::set<int> filters_seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Picture p = varied(c.width, c.height, c.channels, 3);
    const std::string png = ours(p, {300.0, 300.0}, c.band_rows);
    const std::string expected = filtered_rows(libpngs(p));
    const std::string got = filtered_rows(png);
    ASSERT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "not libpng's filtered rows";
    for (std::size_t at = 0; at < expected.size(); at += p.stride() + 1) {
      filters_seen.insert(expected[at]);
    }
    expect_reads_back(png, p);
  }
  EXPECT_EQ(filters_seen, (std::set<int>{0, 1, 2, 3, 4})) << "some filter is never tried";
}

TEST_F(PngEncodeTest, BandsCompressAsWellAsOneStream) {
  for (const Picture& p : {varied(640, 400, 4, 5), repeating(640, 400)}) {
    const std::string png = ours(p, {300.0, 300.0}, 16);
    const double libpng_size = static_cast<double>(libpngs(p).size());
    EXPECT_LT(static_cast<double>(png.size()), libpng_size * 1.01);
    EXPECT_GT(static_cast<double>(png.size()), libpng_size * 0.99);
    expect_reads_back(png, p);
  }
}

TEST_F(PngEncodeTest, TheFileIsTheSameOnAnyNumberOfThreads) {
  const Picture p = varied(200, 120, 4, 7);
  const std::string expected = ours(p, {300.0, 300.0}, 3);
  expect_reads_back(expected, p);
  using Failure = parallel::ThreadStartLimit::Failure;
  const struct {
    const char* name;
    int allowed;
    Failure failure;
  } starts[] = {{"no thread starts", 0, Failure::kNoThreads},
                {"no memory for a thread", 0, Failure::kOutOfMemory},
                {"one thread starts", 1, Failure::kNoThreads}};
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    const parallel::ThreadStartLimit limit(start.allowed, start.failure);
    EXPECT_TRUE(ours(p, {300.0, 300.0}, 3) == expected);
  }
}

TEST_F(PngEncodeTest, RowsMadeOnRequestGiveTheSameFile) {
  const Picture p = varied(700, 900, 4, 11);  // three bands of its own size
  RgbaImage image = RgbaImage::uninitialized(p.width, p.height);
  std::memcpy(image.data(), p.pixels.data(), p.pixels.size());
  const fs::path whole = dir_ / "whole.png";
  const fs::path made = dir_ / "made.png";
  encode_png_file(whole, image, {150.0, 150.0});
  encode_png_file(
      made, p.width, p.height,
      [&](int top, int rows, std::uint8_t* out) {
        std::memcpy(out, image.row(top), image.stride() * rows);
      },
      {150.0, 150.0});
  const std::string png = file_bytes(made);
  EXPECT_TRUE(png == file_bytes(whole));
  expect_reads_back(png, p);
}

TEST_F(PngEncodeTest, FailuresNameTheFile) {
  const Picture noise = varied(300, 300, 4, 0);  // far more than a stream buffer holds
  std::FILE* full = std::fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  try {
    write_png(full, "/media/full.png", noise.width, noise.height, 4, rows_of(noise), {}, 20);
    ADD_FAILURE() << "no error on a full disk";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "/media/full.png: cannot write PNG: No space left on device");
  }
  std::fclose(full);

  // Sizes libpng refuses to write, refused before a byte is written.
  for (const auto& [width, height] : {std::pair{0, 4}, {4, 0}, {1000001, 1}, {1, 1000001}}) {
    try {
      write_png(nullptr, "x.png", width, height, 4, rows_of(noise), {}, 0);
      ADD_FAILURE() << width << " x " << height << " was written";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "x.png: cannot write PNG: Invalid IHDR data");
    }
  }

  // A failure of the rows on another thread comes back as it was, and the
  // earlier file stays.
  const fs::path path = dir_ / "keep.png";
  std::ofstream(path) << "earlier";
  EXPECT_THROW(encode_png_file(
                   path, 2000, 1000,  // eight bands
                   [](int top, int, std::uint8_t*) {
                     if (top > 300) throw std::invalid_argument("no such rows");
                   },
                   {}),
               std::invalid_argument);
  EXPECT_EQ(file_bytes(path), "earlier");
}

}  // namespace
}  // namespace pelorin
