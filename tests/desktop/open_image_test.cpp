// Opening an image: the dialog, the resolution rules, the RGBA copy, the
// preview that follows and the title, with real files from third-party
// encoders (tests/desktop/fixtures/make_fixtures.sh).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app_fixture.h"

namespace pelorin {
namespace {

using testing_support::AppTest;

// 3780 pixels per metre, as png_96dpi.png's pHYs holds them.
constexpr double kPng96Dpi = 3780 * 0.0254;

// Joins the name to the fixtures folder without checking that the file exists, so a misspelt name
// only surfaces when the handler tries to read it.
std::string fixture(const std::string& name) {
  return (std::filesystem::path(PELORIN_SOURCE_DIR) / "tests/desktop/fixtures" / name).string();
}

// Stands on the scripted dialogs of AppTest. Both open() and title() go through `app`, so a test
// has to call make_app() before either of them.
class OpenImageTest : public AppTest {
 protected:
  // Opens `path` through the File menu's handler, the dialog answering it.
  void open(const std::string& path) {
    // The answer has to be queued first, because select_input_file() asks for the path while it
    // runs.
    dialogs.answer("tk_getOpenFile", path);
    app->select_input_file();
  }
  std::string title() { return app->tk().call({"wm", "title", "."}); }
  // Filters the calls recorded so far, and they pile up across opens; a test that counts boxes for
  // one open clears dialogs.calls before it.
  std::vector<testing_support::DialogCall> boxes() { return dialogs.of("tk_messageBox"); }
};

TEST_F(OpenImageTest, ResolutionComesFromTheDpiEntryElseTheTiffTags) {
  struct Case {
    const char* file;
    ImageDpi dpi;
    bool dpi_box;
  };
  const Case cases[] = {
      {"jpeg_72dpi.jpg", {72.0, 72.0}, false},
      {"jpeg_dpi_zero.jpg", {0.0, 0.0}, false},  // a dpi entry is taken untested
      {"png_no_phys.png", {300.0, 300.0}, false},
      {"png_96dpi.png", {kPng96Dpi, kPng96Dpi}, false},
      {"tiff_x0_y300.tif", {300.0, 300.0}, true},
      {"tiff_x600_2_y144.tif", {300.0, 144.0}, false},
      {"tiff_x600_0.tif", {300.0, 300.0}, false},   // zero denominator
      {"tiff_x0_no_y.tif", {300.0, 300.0}, false},  // y fails before x is tested
  };
  make_app();
  app->gores_var.set(2);  // the 8-pixel-wide fixtures take no more gores
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dialogs.calls.clear();
    // No row expects 1.0, so a value left over from the row before cannot pass for one the handler
    // stored.
    app->image_dpi = {1.0, 1.0};
    open(fixture(c.file));
    EXPECT_EQ(app->image_dpi, c.dpi);
    // Has to be an ASSERT: boxes()[0] is indexed just below, and that is undefined on an empty
    // vector.
    ASSERT_EQ(boxes().size(), c.dpi_box ? 1u : 0u);
    if (c.dpi_box) {
      EXPECT_EQ(boxes()[0].option("-icon"), "error");
      EXPECT_EQ(boxes()[0].option("-title"), app->tr_msg("error"));
      EXPECT_EQ(boxes()[0].option("-message"), app->tr_msg("dpi_error_message"));
    }
    ASSERT_TRUE(app->input_image);
    EXPECT_EQ(app->input_image->width(), 8);
    EXPECT_EQ(app->input_image->height(), 6);
    EXPECT_TRUE(app->output_image) << "the preview ran";
    EXPECT_EQ(title(), std::string("Pelorin - ") + c.file);
  }
}

TEST_F(OpenImageTest, DialogOffersTheFourFileTypesAndTheContentDecidesTheFormat) {
  make_app();
  app->gores_var.set(2);
  open(fixture("png_content.jpg"));
  const auto opens = dialogs.of("tk_getOpenFile");
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_EQ(opens[0].args,
            (TkInterp::Arguments{"-filetypes",
                                 "{{Image files} {*.png *.jpg *.jpeg *.tif *.tiff}} "
                                 "{PNG *.png} {JPEG {*.jpg *.jpeg}} {TIFF {*.tif *.tiff}}"}));
  // Exact pixels: the file was read as the lossless PNG it is, RGBA, opaque.
  ASSERT_TRUE(app->input_image);
  // Both pointers look into input_image's own buffer, so they hold only while that image stays in
  // place. The channels are compared as int so that a failure prints numbers and not characters.
  const std::uint8_t* corner = app->input_image->pixel(0, 0);
  const std::uint8_t* next = app->input_image->pixel(1, 0);
  EXPECT_EQ((std::vector<int>{corner[0], corner[1], corner[2], corner[3]}),
            (std::vector<int>{250, 10, 10, 255}));
  EXPECT_EQ((std::vector<int>{next[0], next[1], next[2], next[3]}),
            (std::vector<int>{40, 120, 200, 255}));
  EXPECT_EQ(title(), "Pelorin - png_content.jpg");
}

TEST_F(OpenImageTest, CancellingKeepsEverythingOfTheEarlierOpen) {
  make_app();
  app->gores_var.set(2);
  open(fixture("png_96dpi.png"));
  ASSERT_TRUE(app->input_image && app->output_image && app->tk_preview);
  // Buffer addresses are kept rather than pixels: equal addresses afterwards show that the images
  // were neither replaced nor rebuilt.
  const std::uint8_t* input = app->input_image->data();
  const std::uint8_t* output = app->output_image->data();
  const std::string photo = app->tk_preview->name();
  dialogs.calls.clear();

  // Tk's file dialog returns an empty string when the user cancels.
  open("");
  EXPECT_EQ(app->image_dpi, (ImageDpi{kPng96Dpi, kPng96Dpi}));
  EXPECT_EQ(app->input_image->data(), input);
  EXPECT_EQ(app->output_image->data(), output);
  EXPECT_EQ(app->tk_preview->name(), photo);
  EXPECT_EQ(title(), "Pelorin - png_96dpi.png");
  EXPECT_TRUE(boxes().empty());
}

// Resolution and pixels are stored in separate steps. A failure between them leaves the new file's
// resolution beside the earlier picture, preview and title.
TEST_F(OpenImageTest, UndecodablePixelsEndTheHandlerAfterTheResolutionWasStored) {
  make_app();
  app->gores_var.set(2);
  open(fixture("png_96dpi.png"));
  ASSERT_TRUE(app->input_image && app->output_image);
  const std::uint8_t* input = app->input_image->data();
  const std::uint8_t* output = app->output_image->data();

  // A PNG whose header reads but whose pixel data stops short.
  std::ifstream in(fixture("png_no_phys.png"), std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::filesystem::path cut = dir.path() / "cut.png";
  // The PNG signature and IHDR chunk take 8 + 25 = 33 bytes, so 66 bytes keep the size and colour
  // type. The temporary stream closes at the end of this statement, which puts the bytes on disk
  // before the handler opens the file.
  std::ofstream(cut, std::ios::binary) << png.substr(0, 66);
  dialogs.calls.clear();
  dialogs.answer("tk_getOpenFile", cut.string());
  // The exception leaves the handler itself, and no message box is shown for it, as the empty
  // boxes() below confirms.
  EXPECT_ANY_THROW(app->select_input_file());
  // 300 is the fallback for a file without pHYs; the 96 dpi of the first open are already
  // overwritten.
  EXPECT_EQ(app->image_dpi, (ImageDpi{300.0, 300.0}));
  EXPECT_EQ(app->input_image->data(), input);
  EXPECT_EQ(app->output_image->data(), output);
  EXPECT_EQ(title(), "Pelorin - png_96dpi.png");
  EXPECT_TRUE(boxes().empty());

  // Not a picture at all: nothing is stored.
  std::ofstream(dir.path() / "notes.png") << "not a picture";
  dialogs.answer("tk_getOpenFile", (dir.path() / "notes.png").string());
  EXPECT_ANY_THROW(app->select_input_file());
  EXPECT_EQ(app->image_dpi, (ImageDpi{300.0, 300.0}));
  EXPECT_EQ(app->input_image->data(), input);
}

// A gores count of 0 is below the lowest allowed value, 1. The preview reports that in its box and
// returns normally, so the handler still reaches the step that sets the title.
TEST_F(OpenImageTest, RefusedPreviewLeavesNoOutputButTheTitleChanges) {
  make_app();
  app->gores_var.set(0);
  open(fixture("png_no_phys.png"));
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].option("-message"), app->tr_msg("gores_range_error"));
  EXPECT_TRUE(app->input_image);
  EXPECT_FALSE(app->output_image);
  EXPECT_FALSE(app->tk_preview);
  EXPECT_EQ(title(), "Pelorin - png_no_phys.png");
}

}  // namespace
}  // namespace pelorin
