// Files written by third-party encoders (tests/fixtures/images, made by
// make_fixtures.sh) against the table of what each must decode to, every
// broken file we know of against the rule: a clean error or a valid image,
// and every PNG among them against libpng's own decode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/image/image_file.h"
#include "tests/platform/image/png_outcomes.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = fs::path(PELORIN_SOURCE_DIR) / "tests" / "fixtures" / "images";

// Seventeen significant digits tell any two doubles apart, so a failure message shows the value
// exactly. An absent resolution prints as "none", the word the table uses for it.
std::string dpi_text(const std::optional<Dpi>& dpi) {
  if (!dpi) return "none";
  std::ostringstream out;
  out.precision(17);
  out << dpi->x << ',' << dpi->y;
  return out.str();
}

// The test compares this text with the table character by character. A double of 72.0 prints as
// "72", and a rational is written as stored, not reduced, so 600 over 2 gives "600/2" and not
// "300".
std::string tag_text(const std::optional<TiffTagValue>& tag) {
  if (!tag) return "none";
  if (const double* d = std::get_if<double>(&*tag)) {
    std::ostringstream out;
    out.precision(17);
    out << *d;
    return out.str();
  }
  const TiffRational& r = std::get<TiffRational>(*tag);
  return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
}

struct Row {
  std::string file, format, size, dpi, tag282, tag283;
  int tolerance = 0;
  std::vector<std::string> probes;
  std::optional<std::string> error;  // for a file that must be refused
};

std::vector<Row> read_table() {
  std::ifstream in(kFixtures / "expected.txt");
  std::vector<Row> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    Row row;
    fields >> row.file >> row.format;
    if (row.format == "error") {
      fields >> std::quoted(row.error.emplace());
      rows.push_back(row);
      continue;
    }
    fields >> row.size >> row.dpi >> row.tag282 >> row.tag283 >> row.tolerance;
    std::string probe;
    while (fields >> probe) {
      if (probe == "Q") {
        for (const char* q : {"0,0=255,0,0,255", "15,0=0,0,255,255", "0,15=0,255,0,255",
                              "15,15=255,255,255,255"}) {
          row.probes.push_back(q);
        }
      } else {
        row.probes.push_back(probe);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(Fixtures, DecodeToTheirTable) {
  const std::vector<Row> rows = read_table();
  ASSERT_GT(rows.size(), 30u) << "expected.txt not found or empty";
  for (const Row& row : rows) {
    if (row.error) continue;
    SCOPED_TRACE(row.file);
    const DecodedImage decoded = decode_image_file(kFixtures / row.file);
    EXPECT_EQ(format_name(decoded.format()), row.format);
    EXPECT_EQ(std::to_string(decoded.width()) + "x" + std::to_string(decoded.height()), row.size);
    // The dpi entry compared as the shortest text that the table writes.
    if (row.dpi == "none") {
      EXPECT_FALSE(decoded.dpi().has_value()) << dpi_text(decoded.dpi());
    } else {
      ASSERT_TRUE(decoded.dpi().has_value());
      double x = 0, y = 0;
      ASSERT_EQ(std::sscanf(row.dpi.c_str(), "%lf,%lf", &x, &y), 2);
      EXPECT_NEAR(decoded.dpi()->x, x, 1e-9 * x);
      EXPECT_NEAR(decoded.dpi()->y, y, 1e-9 * y);
    }
    if (row.tag282 == "-") {
      EXPECT_FALSE(decoded.tiff_tags().has_value());
    } else {
      ASSERT_TRUE(decoded.tiff_tags().has_value());
      EXPECT_EQ(tag_text(decoded.tiff_tags()->x_resolution), row.tag282);
      EXPECT_EQ(tag_text(decoded.tiff_tags()->y_resolution), row.tag283);
    }
    const RgbaImage rgba = decoded.to_rgba();
    for (const std::string& probe : row.probes) {
      int x, y, r, g, b, a;
      ASSERT_EQ(std::sscanf(probe.c_str(), "%d,%d=%d,%d,%d,%d", &x, &y, &r, &g, &b, &a), 6) << probe;
      const std::uint8_t* p = rgba.pixel(x, y);
      const int want[4] = {r, g, b, a};
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(p[c], want[c], row.tolerance)
            << probe << " channel " << c << " is " << int(p[0]) << "," << int(p[1]) << ","
            << int(p[2]) << "," << int(p[3]);
      }
    }
  }
}

// Either outcome is fine for a file of a foreign corpus; a crash, a hang (the
// test's time limit) or an image of the wrong size is not.
void expect_clean_outcome(const fs::path& path) {
  // Decoding and conversion share the try block, so an error from either counts as clean if it is
  // a std::runtime_error that names the file. An exception of another type leaves this function
  // and fails the test.
  try {
    const DecodedImage decoded = decode_image_file(path);
    const RgbaImage rgba = decoded.to_rgba();
    EXPECT_EQ(rgba.width(), decoded.width());
    EXPECT_EQ(rgba.height(), decoded.height());
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos)
        << "the message does not name the file: " << e.what();
  }
}

// Searches subdirectories too and skips files of more than max_size bytes. A directory that does
// not exist gives an empty list, which lets callers name places that may be absent.
std::vector<fs::path> files_under(const fs::path& dir, std::uintmax_t max_size) {
  std::vector<fs::path> files;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir, ec)) {
    if (entry.is_regular_file() && entry.file_size() <= max_size) files.push_back(entry.path());
  }
  return files;
}

// Each broken file has its row in the table, and fails with the file's name
// and the row's words in the message.
TEST(BrokenFiles, OurOwnAllFailWithTheirNameInTheMessage) {
  const std::vector<fs::path> files = files_under(kFixtures / "broken", 1 << 20);
  ASSERT_GT(files.size(), 10u);
  std::map<std::string, std::string> expected_errors;
  for (const Row& row : read_table()) {
    if (row.error) expected_errors[row.file] = *row.error;
  }
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    const auto expected = expected_errors.find("broken/" + path.filename().string());
    EXPECT_NE(expected, expected_errors.end()) << "no row in expected.txt";
    try {
      decode_image_file(path).to_rgba();
      ADD_FAILURE() << "decoded without an error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path.string()), std::string::npos) << e.what();
      if (expected != expected_errors.end()) {
        EXPECT_NE(std::string(e.what()).find(expected->second), std::string::npos) << e.what();
      }
    }
  }
}

// The files of Debian's corpora, where their packages are installed
// (checkit-tiff, libjxl-testdata, afl++-doc).
std::vector<fs::path> foreign_corpus_files() {
  const fs::path corpora[] = {
      "/usr/share/checkit_tiff/tiffs_should_fail",
      "/usr/share/checkit_tiff/tiffs_should_pass",
      "/usr/share/libjxl-testdata/external/pngsuite",
      "/usr/share/libjxl-testdata/jxl/jpeg_reconstruction",
      "/usr/share/doc/afl++-doc/afl/testcases/images",
  };
  std::vector<fs::path> files;
  for (const fs::path& dir : corpora) {
    for (const fs::path& path : files_under(dir, 8 << 20)) files.push_back(path);
  }
  return files;
}

TEST(BrokenFiles, ForeignCorporaGiveAnErrorOrAnImage) {
  const std::vector<fs::path> files = foreign_corpus_files();
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    expect_clean_outcome(path);
  }
  if (files.empty()) GTEST_SKIP() << "no corpus package installed";
}

bool is_png(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  return in && std::memcmp(head, "\x89PNG\r\n\x1a\n", 8) == 0;
}

// Every PNG file we have, ours and the corpora's: the fast decoder's
// pixels, whenever it claims a file, are libpng's, and what the program gets
// is what libpng alone gives.
TEST(PngDecoders, AgreeWithLibpngOnEveryFileWeHave) {
  std::vector<fs::path> files = files_under(kFixtures, 8 << 20);
  for (const fs::path& path : foreign_corpus_files()) files.push_back(path);
  std::size_t pngs = 0;
  for (const fs::path& path : files) {
    if (!is_png(path)) continue;
    SCOPED_TRACE(path.string());
    // Left at their header: the budget's refusal names the memory free at
    // that moment, which differs from one decode to the next.
    try {
      const DecodedImage header = decode_image_file(path);
      if (static_cast<long long>(header.width()) * header.height() > (64 << 20)) continue;
    } catch (const std::runtime_error&) {
    }
    ++pngs;
    const testing_support::DecodeOutcome libpng = testing_support::decode_with_libpng_only(path);
    testing_support::expect_same_outcome(testing_support::decode_publicly(path), libpng);
    if (const std::optional<RgbaImage> fast = testing_support::decode_fast_only(path)) {
      ASSERT_TRUE(libpng.image.has_value()) << "libpng refuses what the fast decoder claims: "
                                           << libpng.error;
      EXPECT_TRUE(testing_support::same_pixels(*fast, *libpng.image)) << "the pixels differ";
    }
  }
  EXPECT_GT(pngs, 10u);
}

}  // namespace
}  // namespace pelorin
