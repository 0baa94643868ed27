// gore_bench png [--width W] [--height H] [--folder DIR]: the image layer's
// PNG encoder and decoder on a saved gore image, each beside plain libpng
// with its default settings in the same run. See bench/README.md.
#include <png.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_clock.h"
#include "bench/process_sampler.h"
#include "desktop/flatten.h"
#include "platform/image/compose.h"
#include "platform/image/image_file.h"
#include "platform/image/png_filter.h"
#include "platform/parallel/parallel_for.h"

namespace pelorin::bench {
namespace {

namespace fs = std::filesystem;

constexpr double kPi = 3.14159265358979323846;
constexpr int kGores = 12;
constexpr png_uint_32 k300DpiPerMetre = 11811;

// A gore image as the engine makes one of a satellite picture: twelve gores,
// lens-shaped columns touching at the equator, of smooth colour fields with
// a grain of up to 3 levels either way in every channel (the noise of an
// upscaled photograph), transparent between the gores.
RgbaImage gore_like_picture(int width, int height) {
  RgbaImage image = RgbaImage::uninitialized(width, height);
  const double gore_width = static_cast<double>(width) / kGores;
  parallel::parallel_for_bands(height, 64, [&](int top, int rows) {
    for (int y = top; y < top + rows; ++y) {
      const double v = (y + 0.5) / height;
      const double half_width = gore_width / 2 * std::cos((v - 0.5) * kPi);
      std::uint8_t* p = image.row(y);
      for (int x = 0; x < width; ++x, p += 4) {
        const double u = (x + 0.5) / width;
        const double centre = (std::floor(x / gore_width) + 0.5) * gore_width;
        if (std::abs(x + 0.5 - centre) > half_width) {
          p[0] = p[1] = p[2] = p[3] = 0;
          continue;
        }
        const double land =
            std::sin(u * 23.0 + std::sin(v * 7.0) * 3.0) * std::cos(v * 19.0 + u * 4.0) +
            0.3 * std::sin((u + 2 * v) * 61.0);
        std::uint32_t h = static_cast<std::uint32_t>(x) * 2654435761u ^
                          static_cast<std::uint32_t>(y) * 2246822519u;
        for (int c = 0; c < 3; ++c) {
          h ^= h >> 15;
          h *= 2246822519u;
          h ^= h >> 13;
          const int grain = static_cast<int>(h % 7) - 3;
          const double base = land > 0.1 ? (c == 0 ? 110 + 70 * land : c == 1 ? 120 + 40 * v : 70)
                                         : (c == 0 ? 20 : c == 1 ? 50 + 40 * u : 150 - 50 * land);
          p[c] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(base) + grain, 0, 255));
        }
        p[3] = 255;
      }
    }
  });
  return image;
}

// Starts the kernel's peak resident size afresh from what is resident now.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The peak resident size since the last reset_peak(), in MB (0 when the
// kernel does not say).
double peak_mb() {
  std::ifstream in("/proc/self/status");
  for (std::string word; in >> word;) {
    if (word == "VmHWM:") {
      double kb = 0;
      in >> kb;
      return kb / 1024.0;
    }
  }
  return 0;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double file_mb(const fs::path& path) { return static_cast<double>(fs::file_size(path)) / 1e6; }

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Plain libpng, every setting at its default, as a program that only wants a
// PNG would use it. Each libpng call that can fail runs where its longjmp
// jumps over no C++ object.
bool guarded_libpng_write(png_structp png, png_infop info, png_bytepp rows, png_uint_32 width,
                          png_uint_32 height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_pHYs(png, info, k300DpiPerMetre, k300DpiPerMetre, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

void libpng_encode(const fs::path& path, const RgbaImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error(path.string() + ": cannot write");
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  std::vector<png_bytep> rows(image.height());
  for (int y = 0; y < image.height(); ++y) rows[y] = const_cast<png_bytep>(image.row(y));
  const bool ok = guarded_libpng_write(png, info, rows.data(), image.width(), image.height());
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  if (!ok) throw std::runtime_error(path.string() + ": libpng could not write it");
}

bool guarded_libpng_read(png_structp png, png_infop info, RgbaImage* image) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA ||
      png_get_bit_depth(png, info) != 8 ||
      static_cast<int>(png_get_image_width(png, info)) != image->width() ||
      static_cast<int>(png_get_image_height(png, info)) != image->height()) {
    return false;
  }
  std::vector<png_bytep> rows(image->height());
  for (int y = 0; y < image->height(); ++y) rows[y] = image->row(y);
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  return true;
}

// Decodes an 8-bit RGBA PNG of the given size into `image` with plain libpng.
void libpng_decode(const fs::path& path, RgbaImage& image) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw std::runtime_error(path.string() + ": cannot read");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  const bool ok = guarded_libpng_read(png, info, &image);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!ok) throw std::runtime_error(path.string() + ": libpng could not read it");
}

bool same_pixels(const RgbaImage& a, const RgbaImage& b) {
  return a.size_bytes() == b.size_bytes() && std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

struct Step {
  double seconds = 0;
  double cpu_seconds = 0;
  double peak_mb = 0;
};

template <typename Work>
Step measure(Work work) {
  reset_peak();
  const double cpu = cpu_seconds(RUSAGE_SELF);
  const Clock::time_point start = Clock::now();
  work();
  Step step;
  step.seconds = seconds_since(start);
  step.cpu_seconds = cpu_seconds(RUSAGE_SELF) - cpu;
  step.peak_mb = peak_mb();
  return step;
}

void print(const char* what, const Step& step, const std::string& more = {}) {
  std::printf("%-52s %7.2f s  %8.2f CPU-s  peak %6.0f MB  %s\n", what, step.seconds,
              step.cpu_seconds, step.peak_mb, more.c_str());
  std::fflush(stdout);
}

std::string format(const char* pattern, double a, double b = 0) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, a, b);
  return text;
}

void run(int width, int height, const fs::path& folder) {
  const fs::path ours = folder / "bench_png_ours.png";
  const fs::path banded = folder / "bench_png_banded.png";
  const fs::path theirs = folder / "bench_png_libpng.png";
  const Rgba white{255, 255, 255, 255};
  std::printf("picture: %d x %d gore image on white, RGBA; load %s; %zu threads\n", width, height,
              load_average().c_str(), parallel::default_thread_count());

  RgbaImage gores = gore_like_picture(width, height);
  // First, while the gore image is the only full-size picture: the save's
  // own way, with no flattened copy.
  const Step banded_step = measure([&] {
    encode_png_file(
        banded, width, height,
        [&](int top, int rows, std::uint8_t* out) {
          flatten_rows_onto(gores, white, top, rows, out);
        },
        {300, 300});
  });
  print("encode, ours, flattening band by band", banded_step,
        format("%.1f MB", file_mb(banded)));

  RgbaImage flat;
  print("flatten onto white (full-size copy)",
        measure([&] { flat = flatten_onto(gores, white); }));
  const Step libpng_encode_step = measure([&] { libpng_encode(theirs, flat); });
  print("encode, libpng defaults", libpng_encode_step, format("%.1f MB", file_mb(theirs)));
  const Step ours_encode_step = measure([&] { encode_png_file(ours, flat, {300, 300}); });
  print("encode, ours", ours_encode_step,
        format("%.1f MB = %.3f %% of libpng's", file_mb(ours),
               100.0 * file_mb(ours) / file_mb(theirs)) +
            format(", %.1f x as fast", libpng_encode_step.seconds / ours_encode_step.seconds) +
            (read_bytes(banded) == read_bytes(ours) ? ", the banded file's bytes"
                                                    : ", NOT THE BANDED FILE"));
  fs::remove(banded);

  const Step filter_step = measure([&] {
    const std::vector<std::uint8_t> zero_row(flat.stride(), 0);
    std::vector<std::uint8_t> filtered(flat.stride() + 1);
    for (int y = 0; y < height; ++y) {
      filter_png_row(flat.row(y), y == 0 ? zero_row.data() : flat.row(y - 1), flat.stride(),
                     RgbaImage::kChannels, png_filters_for(width, height), filtered.data());
    }
  });
  print("choosing and applying the row filters, one thread", filter_step);

  gores = RgbaImage();
  RgbaImage by_libpng = RgbaImage::uninitialized(width, height);
  const Step libpng_decode_step = measure([&] { libpng_decode(ours, by_libpng); });
  print("decode our file, libpng", libpng_decode_step,
        same_pixels(by_libpng, flat) ? "same pixels" : "OTHER PIXELS");
  by_libpng = RgbaImage();
  RgbaImage by_us;
  const Step ours_decode_step = measure([&] { by_us = decode_image_file(ours).to_rgba(); });
  print("decode our file, ours", ours_decode_step,
        (same_pixels(by_us, flat) ? std::string("same pixels") : std::string("OTHER PIXELS")) +
            format(", %.1f x as fast", libpng_decode_step.seconds / ours_decode_step.seconds));
  std::printf("load at the end: %s\n", load_average().c_str());
  fs::remove(ours);
  fs::remove(theirs);
}

int usage() {
  std::cerr << "usage: gore_bench png [--width W] [--height H] [--folder DIR]\n";
  return 2;
}

}  // namespace

int run_png(int argc, char** argv) {
  int width = 21600;
  int height = 10800;
  fs::path folder = fs::temp_directory_path();
  for (int i = 0; i + 1 < argc; i += 2) {
    const std::string_view option = argv[i];
    if (option == "--width") {
      width = std::stoi(argv[i + 1]);
    } else if (option == "--height") {
      height = std::stoi(argv[i + 1]);
    } else if (option == "--folder") {
      folder = argv[i + 1];
    } else {
      return usage();
    }
  }
  if (argc % 2 != 0 || width < 1 || height < 1) return usage();
  try {
    run(width, height, folder);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "gore_bench png: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace pelorin::bench
