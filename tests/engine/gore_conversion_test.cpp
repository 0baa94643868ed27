#include "engine/gore_conversion.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include "engine/debug_switch.h"
#include "engine/double_text.h"
#include "engine/row_warper.h"
#include "engine/worker_count.h"
#include "platform/image/compose.h"
#include "platform/image/resample.h"
#include "platform/parallel/thread_start.h"
#include "platform/pool/pool_error.h"
#include "platform/sysinfo/system_info.h"

namespace pelorin {
namespace {

// Colour and alpha vary across the picture, so a misplaced, mixed or
// dropped pixel shows.
RgbaImage test_picture(int width, int height) {
  RgbaImage image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.pixel(x, y);
      // The cast keeps the value modulo 256, so the red ramp wraps: x = 40, y = 0 gives 280,
      // stored as 24.
      p[0] = static_cast<std::uint8_t>(x * 7 + y);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>(x ^ y);
      // Pixels on every fourth diagonal are opaque and the others run through the alpha range, so
      // both plain copying and blending are exercised.
      p[3] = static_cast<std::uint8_t>((x + y) % 4 == 0 ? 255 : (x * 3 + y * 11) % 256);
    }
  }
  return image;
}

// The sizes are compared first because memcmp reads a.size_bytes() bytes from both images and
// would run past the end of a smaller b. Colour bytes under a zero alpha count as well.
bool same_pixels(const RgbaImage& a, const RgbaImage& b) {
  return a.width() == b.width() && a.height() == b.height() &&
         std::memcmp(a.data(), b.data(), a.size_bytes()) == 0;
}

// Ties the debug switch to a scope, so a failed ASSERT or an exception cannot leave the
// diagnostics on for later tests. The destructor sets the switch to off; it does not restore an
// earlier value.
struct DebugOn {
  DebugOn() { set_engine_debug(true); }
  ~DebugOn() { set_engine_debug(false); }
};


TEST(GoreEdges, RoundsTrueQuotientsHalfToEven) {
  struct Case {
    int width;
    int gores;
    std::vector<int> edges;
  };
  // Edge i is i * width / gores, with ties going to the even integer: for 10 and 4 the quotients
  // 2.5, 5 and 7.5 give 2, 5 and 8. With more gores than columns, neighbouring edges can coincide,
  // which means an empty gore: 10 / 12 has 2 twice and 8 twice. A count of -1 yields no edges at
  // all, while 0 throws.
  const Case cases[] = {
      {10, 4, {0, 2, 5, 8, 10}},
      {6, 4, {0, 2, 3, 4, 6}},
      {7, 3, {0, 2, 5, 7}},
      {100, 7, {0, 14, 29, 43, 57, 71, 86, 100}},
      {10, 12, {0, 1, 2, 2, 3, 4, 5, 6, 7, 8, 8, 9, 10}},
      {1, 2, {0, 0, 1}},
      {37, 1, {0, 37}},
      {21600, -1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(gore_edges(c.width, c.gores), c.edges) << c.width << "/" << c.gores;
  const std::vector<int> preview = gore_edges(960, 12);
  for (std::size_t i = 0; i + 1 < preview.size(); ++i) EXPECT_EQ(preview[i + 1] - preview[i], 80);
  EXPECT_THROW(gore_edges(960, 0), std::domain_error);
}

TEST(WidthCorrection, SharesOneFactorAndRoundsHalfToEven) {
  struct Case {
    std::vector<int> warped;
    int target;
    const char* factor;
    std::vector<int> corrected;
  };
  // The factor is the target divided by the sum of the warped widths, and each width is scaled and
  // rounded on its own. The corrected sum can therefore miss the target: 10 / 12 turns each 3 into
  // 2.5 and then 2, 8 in total instead of 10. A width never drops to 0: with 30 / 101 the 1
  // becomes 0.297 but stays 1, so that row adds up to 31. An empty list has the factor 1.0.
  const Case cases[] = {
      {std::vector<int>(12, 160), 960, "0.5", std::vector<int>(12, 80)},
      {std::vector<int>(12, 80), 960, "1.0", std::vector<int>(12, 80)},
      {std::vector<int>(12, 79), 960, "1.0126582278481013", std::vector<int>(12, 80)},
      {{3, 3, 3, 3}, 10, "0.8333333333333334", {2, 2, 2, 2}},
      {{1, 1}, 3, "1.5", {2, 2}},
      {{5, 5, 5}, 16, "1.0666666666666667", {5, 5, 5}},
      {{7, 7, 7}, 20, "0.9523809523809523", {7, 7, 7}},
      {{1, 100}, 30, "0.297029702970297", {1, 30}},
      {{}, 10, "1.0", {}},
  };
  for (const Case& c : cases) {
    const WidthCorrection w = correct_widths(c.warped, c.target);
    EXPECT_EQ(shortest_double_text(w.scale_correction), c.factor);
    EXPECT_EQ(w.widths, c.corrected) << c.factor;
  }
}

// Opaque gores of one colour each; every column of the result must show the
// gore that covers it after the correction, or transparent white.
TEST(AssembleGores, PlacesCorrectedGoresSideBySideAndCutsAtTheRightEdge) {
  struct Case {
    std::vector<int> warped;
    int width;
    std::string columns;  // per column: the gore's index, or '.' for the background
  };
  // A corrected sum below the width leaves background on the right, and a larger one loses columns
  // there. Four gores of 2 leave two columns of 10 uncovered; widths 2 and 2 on a canvas of 3 show
  // only one column of the second gore.
  const Case cases[] = {
      {{3, 3, 3, 3}, 10, "00112233.."},
      {{1, 1}, 3, "001"},
      {{5, 5, 5}, 16, "000001111122222."},
      {{7, 7, 7}, 20, "00000001111111222222"},
      {{1, 100}, 30, "011111111111111111111111111111"},
      {{}, 4, "...."},
  };
  for (const Case& c : cases) {
    std::vector<RgbaImage> gores;
    for (std::size_t k = 0; k < c.warped.size(); ++k) {
      // The red value 40 * k + 1 identifies the gore, and one flat colour per gore keeps the
      // expected value independent of the resampling filter.
      gores.push_back(filled_image(c.warped[k], 3, {static_cast<std::uint8_t>(40 * k + 1), 7, 9, 255}));
    }
    const WidthCorrection w = correct_widths(c.warped, c.width);
    const RgbaImage result = assemble_gores(std::move(gores), w.widths, c.width, 3);
    ASSERT_EQ(result.width(), c.width);
    for (int x = 0; x < c.width; ++x) {
      const Rgba expected = c.columns[x] == '.'
                                ? Rgba{255, 255, 255, 0}
                                : Rgba{static_cast<std::uint8_t>(40 * (c.columns[x] - '0') + 1), 7, 9, 255};
      for (int y = 0; y < 3; ++y) {
        const std::uint8_t* p = result.pixel(x, y);
        EXPECT_EQ((Rgba{p[0], p[1], p[2], p[3]}), expected) << c.columns << " column " << x;
      }
    }
  }
}

// Twelve small gores, 5 to 7 columns wide, 4 rows.
std::vector<RgbaImage> make_gores() {
  std::vector<RgbaImage> gores;
  for (int k = 0; k < 12; ++k) gores.push_back(test_picture(5 + k % 3, 4));
  return gores;
}

// With no room for another thread's stack, the calling thread places every
// gore itself; the result is the same.
TEST(AssembleGores, GivesTheSameResultWhenNoThreadCanBeStarted) {
  const std::vector<int> widths = {6, 5, 7, 6, 5, 7, 6, 5, 7, 6, 5, 1};
  const RgbaImage expected = assemble_gores(make_gores(), widths, 70, 4);
  std::vector<RgbaImage> gores = make_gores();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    const rlim_t room = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (4u << 20);
    const rlimit limit{room, room};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    const RgbaImage got = assemble_gores(std::move(gores), widths, 70, 4);
    ::_exit(same_pixels(got, expected) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
}

// Gores of other heights than the canvas, over more than one band of rows:
// below a short gore its columns get the background, and a tall gore is cut
// at the bottom edge; a resampled gore's last, partial band included.
TEST(AssembleGores, LaysTheBackgroundBelowAShortGoreAndCutsATallOne) {
  const int width = 22;
  const int height = 520;
  struct Gore {
    int warped_width;
    int rows;
    int width;  // after the correction
  };
  const Gore gores[] = {{6, 300, 8}, {7, 600, 7}, {4, 0, 4}};
  std::vector<RgbaImage> input;
  std::vector<int> widths;
  RgbaImage expected = filled_image(width, height, {255, 255, 255, 0});
  int x = 0;
  for (const Gore& g : gores) {
    input.push_back(test_picture(g.warped_width, g.rows));
    widths.push_back(g.width);
    const RgbaImage& gore = input.back();
    paste_with_alpha_mask(expected,
                          g.width == g.warped_width
                              ? gore.clone()
                              : resize(gore, g.width, g.rows, ResampleFilter::kLanczos),
                          x, 0);
    x += g.width;
  }
  EXPECT_TRUE(same_pixels(assemble_gores(std::move(input), widths, width, height), expected));
}

// The conversion done by hand, in one process, with whole-gore resizes.
RgbaImage reference_conversion(const RgbaImage& image, int gores, const WarpValues& v) {
  const std::vector<int> edges = gore_edges(image.width(), gores);
  std::vector<RgbaImage> warped;
  std::vector<int> widths;
  for (int i = 0; i < gores; ++i) {
    warped.push_back(_warp_worker({crop(image, edges[i], 0, edges[i + 1], image.height()), v}));
    widths.push_back(warped.back().width());
  }
  const WidthCorrection w = correct_widths(widths, image.width());
  RgbaImage canvas = filled_image(image.width(), image.height(), {255, 255, 255, 0});
  int x = 0;
  for (int i = 0; i < gores; ++i) {
    const RgbaImage& g = warped[i];
    // A gore that already has its corrected width is pasted untouched; only the others go through
    // the Lanczos filter. The conversion has to make the same distinction for the bytes to match.
    if (w.widths[i] == g.width()) {
      paste_with_alpha_mask(canvas, g, x, 0);
    } else {
      paste_with_alpha_mask(canvas, resize(g, w.widths[i], g.height(), ResampleFilter::kLanczos), x, 0);
    }
    x += w.widths[i];
  }
  return canvas;
}

TEST(GoreConversion, MatchesTheConversionDoneByHandForEveryWorkerCount) {
  // Taller than one band of the width correction, with a part band at the bottom.
  const RgbaImage image = test_picture(203, 600);
  const RgbaImage original = image.clone();  // to prove the input stays as it was
  struct Case {
    int gores;
    WarpValues values;
  };
  WarpValues frustum;
  frustum.mode = "frustum";
  frustum.f_top = 0.4;
  WarpValues sharp;
  sharp.mode = "sharp";
  sharp.invert = true;
  // 203 columns do not divide evenly: 5 gores have the edges 0, 41, 81, 122, 162 and 203, so
  // segments of 41 and 40 columns are mixed. A single gore covers the case without any neighbour.
  for (const Case& c : {Case{5, {}}, Case{12, {}}, Case{3, frustum}, Case{7, sharp}, Case{1, {}}}) {
    const WarpValues& v = c.values;
    const RgbaImage expected = reference_conversion(image, c.gores, v);
    // The flag must not change a pixel, so both runs are held against the same expected picture.
    for (const bool highres : {false, true}) {
      const RgbaImage got = convert_to_curved_gores_symmetric_cv2_parallel(
          image, c.gores, v.mode, v.strength, v.bias, v.p1, v.p2, v.flat_center, v.slope_width,
          v.min_row_width, v.invert, v.frequency, v.f_top, v.f_bottom, highres);
      EXPECT_TRUE(same_pixels(got, expected)) << v.mode << " " << c.gores << " highres " << highres;
    }
  }
  EXPECT_TRUE(same_pixels(image, original));
}

// Every value reaches the workers in its place, through the positional
// entry and the record alike: each case moves the values the others leave
// at their defaults, and the result must be the warps done in this process.
TEST(GoreConversion, CarriesEveryWarpValueToTheWorkers) {
  const RgbaImage image = test_picture(150, 90);
  const WarpValues cases[] = {
      {"frustum", 2.0, 0.1, 0.3, 0.7, 0.5, 0.3, 2, true, 1.5, 0.2, 0.9},
      {"tri_curve", 0.5, 0.05, 0.9, 0.2, 0.5, 0.3, 2, false, 2.0, 1.0, 1.0},
      {"hex_curve", 1.5, -0.1, 0.3, 0.7, 0.4, 0.2, 1, false, 1.0, 1.0, 1.0},
      {"cos", 0.8, 0.0, 0.3, 0.7, 0.5, 0.3, 9, false, 1.0, 1.0, 1.0},
  };
  for (const WarpValues& v : cases) {
    const RgbaImage expected = reference_conversion(image, 3, v);
    const RgbaImage positional = convert_to_curved_gores_symmetric_cv2_parallel(
        image, 3, v.mode, v.strength, v.bias, v.p1, v.p2, v.flat_center, v.slope_width,
        v.min_row_width, v.invert, v.frequency, v.f_top, v.f_bottom);
    EXPECT_TRUE(same_pixels(positional, expected)) << v.mode;
    EXPECT_TRUE(same_pixels(convert_to_curved_gores_symmetric_cv2_parallel(image, 3, v), expected))
        << v.mode;
  }
}

// The cut, the width correction and the placing fan out over threads; with
// none or few to be had, the calling thread does the rest, with the same
// result (once, a thread that could not start ended the program).
TEST(GoreConversion, ThreadsThatCannotStartChangeNothing) {
  const RgbaImage image = test_picture(203, 600);
  const WarpValues v;
  const RgbaImage expected = reference_conversion(image, 12, v);
  const std::vector<int> widths = {4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7};
  const RgbaImage expected_assembly = assemble_gores(make_gores(), widths, 70, 4);

  using Failure = parallel::ThreadStartLimit::Failure;
  const struct {
    int allowed;
    Failure failure;
  } limits[] = {{0, Failure::kNoThreads}, {0, Failure::kOutOfMemory}, {3, Failure::kNoThreads}};
  for (const auto& l : limits) {
    const parallel::ThreadStartLimit limit(l.allowed, l.failure);
    const RgbaImage got = convert_to_curved_gores_symmetric_cv2_parallel(
        image, 12, v.mode, v.strength, v.bias, v.p1, v.p2, v.flat_center, v.slope_width,
        v.min_row_width, v.invert, v.frequency, v.f_top, v.f_bottom, true);
    EXPECT_TRUE(same_pixels(got, expected)) << l.allowed << " threads allowed";
    EXPECT_TRUE(same_pixels(assemble_gores(make_gores(), widths, 70, 4), expected_assembly))
        << l.allowed << " threads allowed";
  }
}

TEST(GoreConversion, DefaultPreviewPrintsItsDiagnosticsAndLeavesNoGap) {
  RgbaImage image = filled_image(960, 480, {10, 200, 30, 255});
  const DebugOn debug;
  testing::internal::CaptureStdout();
  const RgbaImage result = convert_to_curved_gores_symmetric_cv2_parallel(image, 12, "cos", 1.0, 0.0, 0.3, 0.7);
  const std::string out = testing::internal::GetCapturedStdout();
  const int logical = static_cast<int>(std::max(1u, sysinfo::logical_processor_count()));
  // The core and worker counts are asked from the machine, so the text holds on any host. The rest
  // is fixed: each gore of 80 columns comes back 79 wide, 12 * 79 = 948, and 960 / 948 =
  // 1.0126582278481013 brings each gore back to 80.
  const std::string expected =
      "使用コア数: " + std::to_string(logical) + "\n" +
      "max_workers: " + std::to_string(get_max_workers({960, 480}, false)) +
      " for image size: (960, 480), highres=False\n"
      "=== DEBUG: 解像度チェック ===\n"
      "元画像の幅: 960\n"
      "各ゴアの幅: [80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80, 80]\n"
      "合計ゴア幅: 960\n"
      "ゴアごとの出力幅: [79, 79, 79, 79, 79, 79, 79, 79, 79, 79, 79, 79]\n"
      "合計再構成幅: 948\n"
      "変換後画像の幅: 960\n"
      "★補正前 幅合計: 948\n"
      "★補正後 幅合計: 960\n"
      "★補正係数: 1.0126582278481013\n";
  EXPECT_EQ(out, expected);
  ASSERT_EQ(result.width(), 960);
  ASSERT_EQ(result.height(), 480);
  // The middle row is full width in every gore: no column is left blank.
  for (int x = 0; x < 960; ++x) ASSERT_GT(result.pixel(x, 240)[3], 0) << "column " << x;
}

TEST(GoreConversion, GoreCountsWithoutAnyOrEnoughColumns) {
  const DebugOn debug;
  const RgbaImage image = test_picture(10, 6);
  const RgbaImage original = image.clone();
  auto convert = [&](const RgbaImage& in, int gores) {
    return convert_to_curved_gores_symmetric_cv2_parallel(in, gores, "cos", 1.0, 0.0, 0.3, 0.7);
  };
  const std::string first_lines =
      "使用コア数: " + std::to_string(std::max(1u, sysinfo::logical_processor_count())) + "\n" +
      "max_workers: " + std::to_string(get_max_workers({10, 6})) +
      " for image size: (10, 6), highres=False\n";

  testing::internal::CaptureStdout();
  // A count of 0 fails before the first diagnostic line is printed.
  EXPECT_THROW(convert(image, 0), std::domain_error);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  // With a negative count there is nothing to warp, so the result is the bare transparent white
  // canvas. The total after correction still reads 10, the width of the picture, although the list
  // of gores is empty.
  const RgbaImage bare = convert(image, -1);
  const std::string bare_out = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(same_pixels(bare, filled_image(10, 6, {255, 255, 255, 0})));
  EXPECT_EQ(bare_out, first_lines +
                          "=== DEBUG: 解像度チェック ===\n元画像の幅: 10\n各ゴアの幅: []\n"
                          "合計ゴア幅: 0\nゴアごとの出力幅: []\n合計再構成幅: 0\n変換後画像の幅: 10\n"
                          "★補正前 幅合計: 0\n★補正後 幅合計: 10\n★補正係数: 1.0\n");

  // With 12 gores segments 2 and 9 are empty: the row warper's refusal ends
  // the conversion after the first two lines. Far more gores than columns
  // fail the same way, without building a task for every gore on the way.
  for (const int gores : {12, 1000000, std::numeric_limits<int>::max()}) {
    testing::internal::CaptureStdout();
    try {
      convert(image, gores);
      ADD_FAILURE() << gores << " gores: no error";
    } catch (const std::invalid_argument& e) {
      // The warper's own exception type and message must reach the caller. This handler stands
      // first because std::invalid_argument is also a std::exception, and the next one would
      // otherwise take it.
      EXPECT_NE(std::string(e.what()).find("empty segment"), std::string::npos) << e.what();
    } catch (const std::exception& e) {
      ADD_FAILURE() << gores << " gores: " << e.what();
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), first_lines) << gores;
  }
  EXPECT_TRUE(same_pixels(image, original));

  const RgbaImage column = test_picture(1, 9);
  set_engine_debug(false);
  EXPECT_EQ(convert(column, 1).width(), 1);
  // One column cut in two has the edges 0, 0 and 1, so the first segment is empty and is refused.
  EXPECT_THROW(convert(column, 2), std::invalid_argument);
  EXPECT_THROW(convert(RgbaImage(), 1), std::invalid_argument);
}

// Every child process of this one.
std::vector<pid_t> child_processes() {
  std::vector<pid_t> pids;
  // Linux lists a child under the thread that started it, so the lists of all threads have to be
  // joined to find workers started from any of them.
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return pids;
  while (const dirent* entry = ::readdir(tasks)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream children(std::string("/proc/self/task/") + entry->d_name + "/children");
    // If a thread has ended since its entry was read, its file cannot be opened and the loop
    // simply adds nothing.
    for (pid_t pid; children >> pid;) pids.push_back(pid);
  }
  ::closedir(tasks);
  return pids;
}

TEST(GoreConversion, AKilledWorkerFailsTheConversionClearly) {
  const RgbaImage image = test_picture(2400, 1600);
  std::atomic<bool> done{false};
  // Polls until a first worker shows up, kills it and ends. The flag is the other way out: without
  // it, a conversion that started no process would leave join() waiting forever.
  std::thread killer([&] {
    while (!done) {
      const std::vector<pid_t> children = child_processes();
      if (!children.empty()) {
        ::kill(children.front(), SIGKILL);
        return;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  try {
    convert_to_curved_gores_symmetric_cv2_parallel(image, 2, "cos", 1.0, 0.0, 0.3, 0.7);
    ADD_FAILURE() << "no error";
  } catch (const pool::PoolError& e) {
    // Signal 9 is SIGKILL, so the message has to name the actual cause of the worker's death.
    EXPECT_NE(std::string(e.what()).find("killed by signal 9"), std::string::npos) << e.what();
  }
  done = true;
  killer.join();
  // A child that has ended but was not waited for is still listed, so an empty list shows that the
  // failed conversion also collected its remaining workers.
  EXPECT_TRUE(child_processes().empty());
  // The next conversion runs as usual.
  EXPECT_EQ(convert_to_curved_gores_symmetric_cv2_parallel(test_picture(40, 20), 2, "cos", 1.0, 0.0, 0.3, 0.7)
                .width(),
            40);
}

}  // namespace
}  // namespace pelorin
