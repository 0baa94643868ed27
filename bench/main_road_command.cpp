// gore_bench mainroad: the main window's own handlers on a real file, timed
// as a user meets them: open -> preview drawn, then the full-size save as
// PNG and as JPEG, with the summed Pss of this process and its workers.
// Needs an X display (run it under xvfb-run); the dialogs are answered by
// Tcl procedures, so nothing waits for a person.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/process_sampler.h"
#include "desktop/conversion_values.h"
#include "desktop/flatten.h"
#include "desktop/gore_app.h"
#include "desktop/module_startup.h"
#include "platform/image/compose.h"
#include "platform/image/image_file.h"
#include "bench/bench_clock.h"

namespace pelorin::bench {
namespace {

namespace fs = std::filesystem;
// A map-like picture: broad smooth colour fields with fine texture, so that
// it compresses about as well as a real world map does.
void make_picture(const fs::path& path, int width, int height) {
  RgbImage image = RgbImage::uninitialized(width, height);
  for (int y = 0; y < height; ++y) {
    std::uint8_t* p = image.data() + image.stride() * static_cast<std::size_t>(y);
    const double v = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x, p += 3) {
      const double u = static_cast<double>(x) / width;
      const double land =
          std::sin(u * 17.0 + std::sin(v * 11.0) * 2.0) * std::cos(v * 13.0 + u * 5.0);
      std::uint32_t h =
          static_cast<std::uint32_t>(x) * 2654435761u ^ static_cast<std::uint32_t>(y) * 40503u;
      h ^= h >> 13;
      const int grain = static_cast<int>(h % 9) - 4;
      auto channel = [&](double base) {
        return static_cast<std::uint8_t>(std::clamp(static_cast<int>(base) + grain, 0, 255));
      };
      if (land > 0.1) {
        p[0] = channel(90 + 80 * land);
        p[1] = channel(140 + 40 * v);
        p[2] = channel(60);
      } else {
        p[0] = channel(20);
        p[1] = channel(60 + 40 * u);
        p[2] = channel(150 - 60 * land);
      }
    }
  }
  const std::string ext = path.extension().string();
  if (ext == ".jpg" || ext == ".jpeg") {
    encode_jpeg_file(path, image, {300.0, 300.0});
  } else {
    encode_png_file(path, image, {300.0, 300.0});
  }
}

// A program directory of its own, holding what the window reads at start.
fs::path make_program_dir() {
  const fs::path program = program_directory().parent_path() / "pelorin";
  const fs::path dir = fs::temp_directory_path() / ("pelorin_bench_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy(program / "Language", dir / "Language", fs::copy_options::recursive);
  fs::copy_file(program / "pelorin_icon64.ico", dir / "pelorin_icon64.ico");
  std::ofstream(dir / "config.json") << R"({"language": "en"})";
  return dir;
}

// Replaces the dialogs with procedures that answer from ::bench_answers and
// record every message box in ::bench_boxes.
void script_dialogs(TkInterp& tk) {
  tk.call({"set", "::bench_answers", ""});
  tk.call({"set", "::bench_boxes", ""});
  const char* answer =
      "set a [lindex $::bench_answers 0]; set ::bench_answers [lrange $::bench_answers 1 end]; "
      "return $a";
  tk.call({"proc", "tk_getOpenFile", "args", answer});
  tk.call({"proc", "tk_getSaveFile", "args", answer});
  tk.call({"proc", "tk_messageBox", "args", "lappend ::bench_boxes $args; return ok"});
}

// Fails when the handler showed a box other than the save's success box.
void expect_no_error_box(TkInterp& tk, const GoreApp& app, const char* step) {
  const TclObj boxes = tk.call_obj({"set", "::bench_boxes"});
  tk.call({"set", "::bench_boxes", ""});
  if (boxes.text().empty()) return;
  const std::string success = app.tr_msg("save_success");
  if (boxes.text().find(success) != std::string::npos) return;
  throw std::runtime_error(std::string(step) + " showed a message box: " + boxes.text());
}

// The start-up made the program directory the working directory; a relative
// path on the command line means the caller's.
fs::path caller_path(const char* text) {
  const fs::path path(text);
  const char* pwd = std::getenv("PWD");
  return path.is_relative() && pwd != nullptr ? fs::path(pwd) / path : path;
}

int usage() {
  std::cerr << "usage: gore_bench mainroad make WIDTHxHEIGHT OUT.png|OUT.jpg\n"
               "       gore_bench mainroad run INPUT [--save] [--stages]\n";
  return 2;
}

// The steps of a save with the default values and a white background, one
// by one, outside the window.
void time_save_stages(const RgbaImage& input, const fs::path& dir) {
  auto start = Clock::now();
  const RgbaImage gores = convert_image(input, ConversionValues{}, /*highres=*/true);
  std::cout << "stage_full_conversion_s=" << seconds_since(start) << '\n';
  start = Clock::now();
  const RgbImage rgb = flatten_onto_rgb(gores, color_from_name("white"));
  std::cout << "stage_flatten_rgb_s=" << seconds_since(start) << '\n';
  start = Clock::now();
  encode_jpeg_file(dir / "stage.jpg", rgb, {300.0, 300.0});
  std::cout << "stage_encode_jpeg_s=" << seconds_since(start) << '\n';
  // As the save does it: the encoder flattens each band as it compresses it.
  start = Clock::now();
  const Rgba white = color_from_name("white");
  encode_png_file(
      dir / "stage.png", gores.width(), gores.height(),
      [&](int top, int rows, std::uint8_t* out) { flatten_rows_onto(gores, white, top, rows, out); },
      {300.0, 300.0});
  std::cout << "stage_flatten_encode_png_s=" << seconds_since(start) << '\n';
}

int run_make(const std::string& size, const fs::path& out) {
  const std::size_t x = size.find('x');
  if (x == std::string::npos) return usage();
  make_picture(out, std::stoi(size.substr(0, x)), std::stoi(size.substr(x + 1)));
  return 0;
}

int run_road(const fs::path& input, bool save, bool stages) {
  {
    // The decoder alone, as the open handler's first two steps run it.
    const auto start = Clock::now();
    const DecodedImage file = decode_image_file(input);
    const RgbaImage pixels = file.to_rgba();
    std::cout << "input=" << input.filename().string() << " " << pixels.width() << "x"
              << pixels.height() << " " << format_name(file.format()) << '\n'
              << "decode_s=" << seconds_since(start) << '\n';
  }
  const fs::path dir = make_program_dir();
  fs::current_path(dir);
  {
    GoreApp app;
    TkInterp& tk = app.tk();
    script_dialogs(tk);
    tk.update();

    tk.call({"lappend", "::bench_answers", input.string()});
    auto start = Clock::now();
    app.select_input_file();
    tk.update_idletasks();  // the preview is on screen
    std::cout << "open_to_preview_s=" << seconds_since(start) << '\n';
    expect_no_error_box(tk, app, "open");

    start = Clock::now();
    app.run_conversion();
    tk.update_idletasks();
    std::cout << "preview_only_s=" << seconds_since(start) << '\n';
    expect_no_error_box(tk, app, "preview");

    if (save) {
      for (const char* name : {"gores.png", "gores.jpg"}) {
        tk.call({"lappend", "::bench_answers", (dir / name).string()});
        ProcessSampler sampler(/*pss=*/true);
        start = Clock::now();
        app.save_output_image();
        const double wall = seconds_since(start);
        sampler.stop();
        expect_no_error_box(tk, app, name);
        const std::string format = fs::path(name).extension().string().substr(1);
        std::cout << "save_" << format << "_s=" << wall << '\n'
                  << "save_" << format << "_peak_pss_sum_mb=" << sampler.pss_peak_mb() << '\n'
                  << "save_" << format << "_file_mb="
                  << static_cast<double>(fs::file_size(dir / name)) / (1024.0 * 1024.0) << '\n';
      }
    }
    if (stages) time_save_stages(*app.input_image, dir);
  }
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}

}  // namespace

int run_main_road(int argc, char** argv) {
  try {
    const std::vector<std::string_view> args(argv, argv + argc);
    if (args.size() == 3 && args[0] == "make") return run_make(argv[1], caller_path(argv[2]));
    if (args.size() >= 2 && args[0] == "run") {
      bool save = false;
      bool stages = false;
      for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--save")
          save = true;
        else if (args[i] == "--stages")
          stages = true;
        else
          return usage();
      }
      return run_road(caller_path(argv[1]), save, stages);
    }
    return usage();
  } catch (const std::exception& e) {
    std::cerr << "gore_bench mainroad: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace pelorin::bench
