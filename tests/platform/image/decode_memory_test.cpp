// Decoding where memory matters, each in a fresh child process (this test
// binary run again for the one test, which then only decodes): a header that
// lies about its height costs only the rows that really arrive, and a decode
// that runs out of address space fails with an error naming the file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image_file.h"
#include "tests/platform/image/png_bytes.h"
#include "tests/platform/image/scratch_dir.h"

extern char** environ;

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// What the parent tells its child: the files to decode (one a line), where to
// report (one line a file: the error, or "decoded"), and optionally how many
// MiB of address space it may add to what it holds when it starts decoding.
constexpr const char* kFilesVariable = "PELORIN_TEST_DECODE_FILES";
constexpr const char* kReportVariable = "PELORIN_TEST_DECODE_REPORT";
constexpr const char* kAddressSpaceVariable = "PELORIN_TEST_DECODE_ADDRESS_SPACE_MB";

bool in_child() { return std::getenv(kFilesVariable) != nullptr; }

void decode_as_child() {
  if (const char* mb = std::getenv(kAddressSpaceVariable)) {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    const rlim_t limit = pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) +
                         (static_cast<rlim_t>(std::atol(mb)) << 20);
    const rlimit address_space{limit, limit};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &address_space), 0);
  }
  std::ofstream report(std::getenv(kReportVariable));
  std::istringstream files(std::getenv(kFilesVariable));
  for (std::string path; std::getline(files, path);) {
    try {
      decode_image_file(path).to_rgba();
      report << "decoded\n";
    } catch (const std::exception& e) {
      report << e.what() << '\n';
    }
  }
}

struct ChildRun {
  std::vector<std::string> report;
  long max_rss_kb = 0;
};

// Runs the current test again in a new process that decodes `files`.
ChildRun decode_in_child(const fs::path& dir, const std::vector<fs::path>& files,
                         std::optional<int> address_space_mb = std::nullopt) {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter =
      std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  const fs::path report = dir / "report.txt";
  std::string file_list;
  for (const fs::path& f : files) file_list += f.string() + "\n";
  std::vector<std::string> variables = {std::string(kFilesVariable) + "=" + file_list,
                                        std::string(kReportVariable) + "=" + report.string()};
  if (address_space_mb) {
    variables.push_back(std::string(kAddressSpaceVariable) + "=" +
                        std::to_string(*address_space_mb));
  }
  std::vector<char*> env;
  for (char** e = environ; *e != nullptr; ++e) env.push_back(*e);
  for (std::string& v : variables) env.push_back(v.data());
  env.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  char* argv[] = {exe.data(), const_cast<char*>(filter.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (rc != 0) {
    ADD_FAILURE() << "cannot start the child: " << rc;
    return run;
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed: " << status;
  run.max_rss_kb = usage.ru_maxrss;
  std::ifstream in(report);
  for (std::string line; std::getline(in, line);) run.report.push_back(line);
  return run;
}

using DecodeMemoryTest = ScratchDirTest;

TEST_F(DecodeMemoryTest, AHeaderClaimingBillionsOfRowsCostsOnlyTheRowsThatArrive) {
  if (in_child()) return decode_as_child();
  // 1 x 2147483647 grey pixels, data for three rows: a file of some 70
  // bytes whose RGBA picture (8 GiB) the budget admits on a machine with that
  // much free memory. A table of its row pointers alone would be 16 GiB.
  const std::string three_rows("\0\x80\0\x80\0\x80", 6);
  const std::vector<fs::path> files = {
      // the fast decoder's layout: it declines, then libpng reads
      write("lying.png", png_file(png_ihdr(1, 2147483647, 8, 0), zlib_stream(three_rows, 9))),
      // interlaced: libpng alone, pass by pass
      write("lying_interlaced.png",
            png_file(png_ihdr(1, 2147483647, 8, 0, 1), zlib_stream(three_rows, 9))),
  };
  const ChildRun run = decode_in_child(dir_, files);
  ASSERT_EQ(run.report.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (run.report[i].find("of memory available") != std::string::npos) {
      GTEST_SKIP() << "the budget refuses 8 GiB here: " << run.report[i];
    }
    EXPECT_EQ(run.report[i], files[i].string() + ": broken PNG file: Not enough image data");
  }
  EXPECT_LT(run.max_rss_kb, 256 << 10) << "KiB of peak resident memory";
}

// A JPEG fixture with its frame header made to say `width` x `height`.
std::string jpeg_claiming(std::uint16_t width, std::uint16_t height) {
  std::ifstream in(fs::path(PELORIN_SOURCE_DIR) / "tests/fixtures/images/jpeg_unit0.jpg",
                   std::ios::binary);
  std::string jpeg((std::istreambuf_iterator<char>(in)), {});
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
  std::size_t at = 2;  // after SOI: markers, each with its length
  while (at + 4 < jpeg.size() && byte(at + 1) != 0xc0) at += 2 + (byte(at + 2) << 8 | byte(at + 3));
  EXPECT_LT(at + 9, jpeg.size()) << "no baseline frame header";
  jpeg[at + 5] = static_cast<char>(height >> 8);
  jpeg[at + 6] = static_cast<char>(height);
  jpeg[at + 7] = static_cast<char>(width >> 8);
  jpeg[at + 8] = static_cast<char>(width);
  return jpeg;
}

// A little-endian TIFF of one uncompressed grey strip, mostly missing.
std::string tiff_claiming(std::uint32_t width, std::uint32_t height) {
  std::string tiff("II*\0\x08\0\0\0", 8);
  auto put16 = [&](std::uint32_t v) {
    tiff.push_back(static_cast<char>(v));
    tiff.push_back(static_cast<char>(v >> 8));
  };
  auto put32 = [&](std::uint32_t v) {
    put16(v & 0xffff);
    put16(v >> 16);
  };
  const struct {
    std::uint16_t tag, type;
    std::uint32_t value;
  } entries[] = {
      {256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
      {273, 4, 8 + 2 + 9 * 12 + 4}, {277, 3, 1}, {278, 4, height}, {279, 4, width * height},
  };
  put16(9);
  for (const auto& e : entries) {
    put16(e.tag);
    put16(e.type);
    put32(1);
    put32(e.value);
  }
  put32(0);
  tiff.append(64, '\x80');
  return tiff;
}

TEST_F(DecodeMemoryTest, RunningOutOfAddressSpaceGivesAnErrorNamingTheFile) {
  if (in_child()) return decode_as_child();
  // 10000 x 10000 pictures (400 MB of RGBA) with headers and little else,
  // decoded with 128 MiB of address space to spare.
  const std::vector<fs::path> files = {
      write("big.png",
            png_file(png_ihdr(10000, 10000, 8, 2), zlib_stream(std::string(30001, '\0')))),
      write("big.jpg", jpeg_claiming(10000, 10000)),
      write("big.tif", tiff_claiming(10000, 10000)),
  };
  const ChildRun run = decode_in_child(dir_, files, 128);
  ASSERT_EQ(run.report.size(), files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(run.report[i],
              files[i].string() + ": not enough memory to decode a 10000 x 10000 picture");
  }
}

}  // namespace
}  // namespace pelorin
