// gore_bench image [FOLDER]: speed of the image layer on world-map sizes, beside
// the codec libraries' own command-line tools on the same files. See bench/README.md.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <iostream>
#include <string>
#include <vector>

#include "platform/image/compose.h"
#include "platform/image/image_file.h"
#include "platform/image/resample.h"
#include "bench/bench_clock.h"

// POSIX leaves this declaration to the program; run_tool passes it on so that a tool inherits this
// process's environment.
extern char** environ;

namespace pelorin::bench {
namespace {

namespace fs = std::filesystem;
// Something like a map: smooth colour fields with fine detail, so the
// encoders work about as hard as on a real picture.
RgbaImage synthetic_map(int width, int height) {
  RgbaImage image = RgbaImage::uninitialized(width, height);
  // The fixed seed gives the same picture for the same size on every run, so timings can be
  // compared between runs.
  std::uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = image.row(y);
    for (int x = 0; x < width; ++x, p += 4) {
      noise = noise * 1664525u + 1013904223u;
      // The top three bits give a grain of 0 to 7. The fields leave room for it: p[0] reaches at
      // most 199 + 7 = 206 and p[1] 179 + 40 + 7 = 226, so neither wraps in its byte.
      const int n = static_cast<int>(noise >> 29);
      p[0] = static_cast<std::uint8_t>((x / 37 + y / 53) % 200 + n);
      p[1] = static_cast<std::uint8_t>((x / 91) % 180 + 40 + n);
      // The ramp stays below 255 since y < height, and the XOR with 0 or 40 switches every 256
      // columns without leaving the byte.
      p[2] = static_cast<std::uint8_t>((y * 255 / height) ^ (x / 256 % 2 * 40));
      p[3] = 255;
    }
  }
  return image;
}

// Runs a tool with its own arguments (no shell), standard input and output
// redirected to files where given; returns the seconds it took.
double run_tool(const std::vector<std::string>& args, const fs::path& in, const fs::path& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // An empty path adds no action, so the tool keeps this process's own stream.
  if (!in.empty()) posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  std::vector<char*> argv;
  // The pointers borrow the strings in args, which outlive the call. The array must end in a null
  // pointer, hence the extra push.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The clock runs from before the spawn until the tool has been waited for, so its start-up and
  // file access count too.
  const Clock::time_point start = Clock::now();
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  const double t = seconds_since(start);
  // A signal or a nonzero exit code gives -1, as a failed spawn does; best_of and report treat
  // that as no timing.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// A binary PAM/PPM of `image`, the command-line tools' input.
void write_netpbm(const fs::path& path, const RgbaImage& image, bool alpha) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) throw std::runtime_error(path.string() + ": cannot write");
  if (alpha) {
    std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                 image.width(), image.height());
    std::fwrite(image.data(), 1, image.size_bytes(), f);
  } else {
    std::fprintf(f, "P6\n%d %d\n255\n", image.width(), image.height());
    // P6 holds three bytes a pixel, so alpha has to be dropped before the write.
    const RgbImage rgb = to_rgb(image);
    std::fwrite(rgb.data(), 1, rgb.size_bytes(), f);
  }
  std::fclose(f);
}

// The rate is megapixels over seconds: 58.32 MP in 0.5 s prints as 116.6 MP/s. With no tool name
// the second half is left out; a named tool whose time is -1 shows as not run.
void report(const char* what, double megapixels, double seconds, double tool_seconds = 0,
            const char* tool = nullptr) {
  std::printf("%-44s %8.3f s %8.1f MP/s", what, seconds, megapixels / seconds);
  if (tool != nullptr) {
    if (tool_seconds > 0) {
      std::printf("   %s: %.3f s (%.1f MP/s)", tool, tool_seconds, megapixels / tool_seconds);
    } else {
      std::printf("   %s: not run", tool);
    }
  }
  std::printf("\n");
  // Pushes the line out before the next long measurement starts, even when output goes to a pipe.
  std::fflush(stdout);
}

// The fastest of `runs` timings of `step`, which returns seconds (or -1 for a
// tool that could not run).
template <typename Step>
double best_of(int runs, Step step) {
  // -1 stands for no timing yet. Steps of 0.9, 0.7 and 0.8 s return 0.7, while one failed step
  // ends the loop and makes the whole result -1.
  double best = -1;
  for (int i = 0; i < runs; ++i) {
    const double t = step();
    if (t < 0) return -1;
    best = best < 0 ? t : std::min(best, t);
  }
  return best;
}

double peak_rss_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. It is a high-water mark for the life of this process and leaves
  // out the spawned tools.
  return usage.ru_maxrss / 1024.0;
}

void bench_resize() {
  // One thread and one pass, as the engine's width correction runs it: a
  // thread per gore, each resizing bands too small to be shared out.
  constexpr int kOneBand = std::numeric_limits<int>::max();
  const RgbaImage strip = synthetic_map(1800, 10800);
  const double out_mp = 1823.0 * 10800 / 1e6;
  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point start = Clock::now();
    const RgbaImage out = resize_in_bands(strip, 1823, 10800, ResampleFilter::kLanczos, kOneBand, 1);
    best = std::min(best, seconds_since(start));
  }
  // The yardstick: copying the same bytes.
  std::vector<std::uint8_t> copy(strip.size_bytes());
  double copy_best = 1e9;
  for (int i = 0; i < 5; ++i) {
    const Clock::time_point start = Clock::now();
    std::memcpy(copy.data(), strip.data(), strip.size_bytes());
    copy_best = std::min(copy_best, seconds_since(start));
  }
  report("resize Lanczos 1800x10800 -> 1823 wide", out_mp, best);
  report("memcpy of the same 1800x10800 bytes", 1800.0 * 10800 / 1e6, copy_best);
  const RgbaImage map = synthetic_map(21600, 10800);
  const double map_mp = 21600.0 * 10800 / 1e6;
  const double shared = best_of(5, [&] {
    const Clock::time_point start = Clock::now();
    const RgbaImage preview = resize(map, 960, 480, ResampleFilter::kBilinear);
    return seconds_since(start);
  });
  const double alone = best_of(5, [&] {
    const Clock::time_point start = Clock::now();
    const RgbaImage preview =
        resize_in_bands(map, 960, 480, ResampleFilter::kBilinear, kOneBand, 1);
    return seconds_since(start);
  });
  report("resize bilinear 21600x10800 -> 960x480", map_mp, shared);
  report("the same on one thread", map_mp, alone);
}

void bench_png(const fs::path& dir) {
  const RgbaImage map = synthetic_map(21600, 10800);
  const double mp = 21600.0 * 10800 / 1e6;
  const fs::path png = dir / "bench_map.png";
  const fs::path pam = dir / "bench_map.pam";
  Clock::time_point start = Clock::now();
  // PNG steps are timed once each, not as the best of three like the JPEG ones. The time includes
  // writing the file.
  encode_png_file(png, map, {300, 300});
  const double encode = seconds_since(start);
  write_netpbm(pam, map, true);
  const double tool_encode = run_tool({"pamtopng", pam.string()}, {}, dir / "bench_tool.png");
  report("PNG encode 21600x10800 RGBA", mp, encode, tool_encode, "pamtopng");
  start = Clock::now();
  // The conversion to RGBA is inside the timing, since the comparison below needs four bytes a
  // pixel.
  const RgbaImage back = decode_image_file(png).to_rgba();
  const double decode = seconds_since(start);
  const double tool_decode =
      run_tool({"pngtopam", "-alphapam", png.string()}, {}, dir / "bench_tool.pam");
  report("PNG decode 21600x10800 RGBA", mp, decode, tool_decode, "pngtopam -alphapam");
  // PNG is lossless, so a single differing byte fails the benchmark.
  if (std::memcmp(back.data(), map.data(), map.size_bytes()) != 0) {
    throw std::runtime_error("PNG round trip changed the pixels");
  }
  for (const fs::path& p : {png, pam, dir / "bench_tool.png", dir / "bench_tool.pam"}) fs::remove(p);
}

void bench_jpeg(const fs::path& dir) {
  const RgbaImage map = synthetic_map(10800, 5400);
  const double mp = 10800.0 * 5400 / 1e6;
  const fs::path jpg = dir / "bench_map.jpg";
  const fs::path ppm = dir / "bench_map.ppm";
  // Converted outside the timer, so the encode figure covers only encoding and writing.
  const RgbImage rgb = to_rgb(map);
  const double encode = best_of(3, [&] {
    const Clock::time_point start = Clock::now();
    encode_jpeg_file(jpg, rgb, {300, 300});
    return seconds_since(start);
  });
  write_netpbm(ppm, map, false);
  const double tool_encode = best_of(3, [&] {
    // cjpeg is given its output file by option, so neither stream needs redirecting.
    return run_tool(
        {"cjpeg", "-quality", "75", "-outfile", (dir / "bench_tool.jpg").string(), ppm.string()},
        {}, {});
  });
  report("JPEG encode 10800x5400 RGB", mp, encode, tool_encode, "cjpeg");
  const double decode = best_of(3, [&] {
    const Clock::time_point start = Clock::now();
    const RgbaImage back = decode_image_file(jpg).to_rgba();
    return seconds_since(start);
  });
  const double tool_decode = best_of(3, [&] {
    return run_tool({"djpeg", "-outfile", (dir / "bench_tool.ppm").string(), jpg.string()}, {},
                    {});
  });
  report("JPEG decode 10800x5400 to RGBA", mp, decode, tool_decode, "djpeg (to PPM)");
  // Removing a file that does not exist returns false without throwing, so a tool that never ran
  // does not matter here.
  for (const fs::path& p : {jpg, ppm, dir / "bench_tool.jpg", dir / "bench_tool.ppm"}) fs::remove(p);
}

}  // namespace

int run_image_bench(int argc, char** argv) {
  if (argc > 1) {
    std::cerr << "usage: gore_bench image [FOLDER]\n";
    return 2;
  }
  const fs::path dir = argc == 1 ? fs::path(argv[0]) : fs::temp_directory_path();
  try {
    bench_resize();
    bench_jpeg(dir);
    bench_png(dir);
    // Printed last so that the peak covers all three benchmarks.
    std::printf("peak memory (resident): %.0f MiB\n", peak_rss_mib());
    return 0;
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
}

}  // namespace pelorin::bench
