// Saving the gore image: the refusals, the format chosen by the name, the
// backgrounds, the resolution as another program reads it, and failures that
// leave an earlier file as it was.
#include <gtest/gtest.h>

#include "tests/command_output.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "desktop/conversion_values.h"
#include "platform/image/image_file.h"

namespace pelorin {
namespace {

using testing_support::AppTest;
using testing_support::solid;
namespace fs = std::filesystem;

constexpr int kWidth = 1200;  // wider than the preview bounds: the save is full size
constexpr int kHeight = 300;
constexpr testing_support::Rgb kRust{200, 60, 20};

using testing_support::command_output;

// The resolution as ImageMagick reads it: "x y unit".
std::string resolution_of(const std::string& path) {
  // The path goes through a shell in single quotes, so it must not contain a single quote itself.
  return command_output("identify -format '%[fx:resolution.x] %[fx:resolution.y] %U' '" + path + "'");
}

struct Pixel {
  int r, g, b, a;
};

// The bytes are widened to int, so that differences between channels can be negative.
Pixel pixel_at(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// A pixel whose 7 x 7 neighbourhood has the alpha `alpha` throughout, away
// from the edges where JPEG blurs.
std::pair<int, int> inside_area_of_alpha(const RgbaImage& image, int alpha) {
  // The bounds keep the whole 7 x 7 window inside the picture: at a width of 1200, x runs from 3
  // to 1196. The first match in row order is returned.
  for (int y = 3; y + 3 < image.height(); ++y) {
    for (int x = 3; x + 3 < image.width(); ++x) {
      bool all = true;
      for (int dy = -3; dy <= 3 && all; ++dy) {
        for (int dx = -3; dx <= 3 && all; ++dx) all = image.pixel(x + dx, y + dy)[3] == alpha;
      }
      if (all) return {x, y};
    }
  }
  // This failure does not stop the test; the caller carries on with the corner pixel.
  ADD_FAILURE() << "no area of alpha " << alpha;
  return {0, 0};
}

class SaveImageTest : public AppTest {
 protected:
  // A window whose preview of a kWidth x kHeight picture succeeded.
  void make_previewed_app() {
    make_app();
    app->gores_var.set(4);
    app->input_image = solid(kWidth, kHeight, kRust);
    app->image_dpi = {72.0, 150.0};
    app->run_conversion();
    ASSERT_TRUE(app->output_image);
    dialogs.calls.clear();
  }
  void save_as(const fs::path& path) {
    dialogs.answer("tk_getSaveFile", path.string());
    app->save_output_image();
  }
  std::vector<testing_support::DialogCall> boxes() { return dialogs.of("tk_messageBox"); }
  // The engine's full-size result for the current controls, as the save makes it.
  RgbaImage engine_result() {
    ConversionValues values;
    values.gores = 4;
    return convert_image(*app->input_image, values, /*highres=*/true);
  }
};

TEST_F(SaveImageTest, WithoutASuccessfulPreviewNoDialogOpens) {
  make_app();
  app->input_image = solid(kWidth, kHeight, kRust);
  app->save_output_image();  // never previewed
  app->gores_var.set(4);
  app->run_conversion();
  ASSERT_TRUE(app->output_image);
  app->gores_var.set(0);
  app->run_conversion();  // a failed run after a good one
  dialogs.calls.clear();
  app->save_output_image();
  EXPECT_TRUE(dialogs.of("tk_getSaveFile").empty());
  ASSERT_EQ(boxes().size(), 1u);
  EXPECT_EQ(boxes()[0].option("-title"), app->tr_msg("error"));
  EXPECT_EQ(boxes()[0].option("-message"), app->tr_msg("no_output_image"));
}

TEST_F(SaveImageTest, CancellingChangesNothing) {
  make_previewed_app();
  // A marker text tells an untouched label from a cleared one: a cancelled save that had already
  // gone through the status text would leave the label empty.
  app->tk().configure(app->save_message_label, "-text", "earlier text");
  save_as("");
  const auto saves = dialogs.of("tk_getSaveFile");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].args, (TkInterp::Arguments{"-filetypes", "{PNG *.png} {JPEG {*.jpg *.jpeg}}",
                                                "-defaultextension", ".png"}));
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(app->tk().cget(app->save_message_label, "-text"), "earlier text");
}

TEST_F(SaveImageTest, NameChoosesTheFormatAndTheBackgroundIsComposited) {
  struct Case {
    const char* name;
    const char* background;
    ImageFormat format;
    Pixel outside;  // where the gores leave the picture transparent
  };
  // Only jpg and jpeg, in any case, choose JPEG. Other endings and a missing one give PNG, and in
  // h.jpg.png the last ending counts. JPEG has no alpha channel, so a transparent background comes
  // out white there, while PNG keeps alpha 0.
  const Case cases[] = {
      {"a.png", "transparent", ImageFormat::kPng, {255, 255, 255, 0}},
      {"b.JPG", "transparent", ImageFormat::kJpeg, {255, 255, 255, 255}},
      {"c.Jpeg", "green", ImageFormat::kJpeg, {0, 128, 0, 255}},
      {"d.png", "black", ImageFormat::kPng, {0, 0, 0, 255}},
      {"e.jpe", "red", ImageFormat::kPng, {255, 0, 0, 255}},
      {"f.tif", "blue", ImageFormat::kPng, {0, 0, 255, 255}},
      {"g", "white", ImageFormat::kPng, {255, 255, 255, 255}},
      {"h.jpg.png", "white", ImageFormat::kPng, {255, 255, 255, 255}},
  };
  make_previewed_app();
  const RgbaImage gores = engine_result();
  // One point outside the gores and one inside are looked up once in the engine's picture. They
  // hold for each saved file because the sizes are equal.
  const auto [tx, ty] = inside_area_of_alpha(gores, 0);
  const auto [ox, oy] = inside_area_of_alpha(gores, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dialogs.calls.clear();
    app->bg_color_var.set(c.background);
    const fs::path path = dir.path() / c.name;
    save_as(path);
    ASSERT_EQ(boxes().size(), 1u) << boxes()[0].option("-message");
    EXPECT_EQ(boxes()[0].option("-icon"), "info");
    EXPECT_EQ(boxes()[0].option("-title"), app->tr_msg("info"));
    EXPECT_EQ(boxes()[0].option("-message"), app->tr_msg("save_success"));
    EXPECT_EQ(app->tk().cget(app->save_message_label, "-text"), "");

    const DecodedImage file = decode_image_file(path);
    // The format comes from the decoded file and not from its name: f.tif has to be recognised as
    // PNG.
    EXPECT_EQ(file.format(), c.format);
    const RgbaImage saved = file.to_rgba();
    ASSERT_EQ(saved.width(), kWidth);
    ASSERT_EQ(saved.height(), kHeight);
    const bool lossy = c.format == ImageFormat::kJpeg;
    // JPEG shifts colours slightly, so each colour channel may be off by 10; PNG must match
    // exactly. Alpha is compared exactly for both.
    const int tolerance = lossy ? 10 : 0;
    const Pixel out = pixel_at(saved, tx, ty);
    EXPECT_NEAR(out.r, c.outside.r, tolerance);
    EXPECT_NEAR(out.g, c.outside.g, tolerance);
    EXPECT_NEAR(out.b, c.outside.b, tolerance);
    EXPECT_EQ(out.a, c.outside.a);
    const Pixel in = pixel_at(saved, ox, oy);
    EXPECT_NEAR(in.r, 200, tolerance);
    EXPECT_NEAR(in.g, 60, tolerance);
    EXPECT_NEAR(in.b, 20, tolerance);
    if (std::string(c.background) == "transparent" && !lossy) {
      EXPECT_TRUE(std::equal(saved.data(), saved.data() + saved.size_bytes(), gores.data()))
          << "a transparent PNG holds the engine's picture unchanged";
    } else {
      bool opaque = true;
      // Alpha is the fourth byte of each pixel, so the loop looks at bytes 3, 7, 11 and so on.
      for (std::size_t i = 3; i < saved.size_bytes(); i += 4)
        opaque = opaque && saved.data()[i] == 255;
      EXPECT_TRUE(opaque);
    }
  }
}

TEST_F(SaveImageTest, ResolutionIsWrittenAsAnotherProgramReadsIt) {
  make_previewed_app();  // image_dpi (72.0, 150.0)
  // The horizontal and vertical values differ, so exchanged axes would be noticed in either
  // format.
  save_as(dir.path() / "r.jpg");
  save_as(dir.path() / "r.png");
  const std::string jpg = (dir.path() / "r.jpg").string();
  const std::string png = (dir.path() / "r.png").string();
  // ImageMagick gives a pHYs chunk's pixels per metre as pixels per centimetre:
  // 72 / 0.0254 = 2834.6 and 150 / 0.0254 = 5905.5 per metre, rounded.
  EXPECT_EQ(resolution_of(jpg), "72 150 PixelsPerInch");
  // The chunk holds whole numbers, so 2835 per metre reads as 28.35 per centimetre and 5906 as
  // 59.06. The unrounded 2834.6 would not give this text.
  EXPECT_EQ(resolution_of(png), "28.35 59.06 PixelsPerCentimeter");

  // A picture that carried no resolution is written with 300 dpi.
  app->image_dpi = {300.0, 300.0};
  save_as(dir.path() / "d.jpg");
  EXPECT_EQ(resolution_of((dir.path() / "d.jpg").string()), "300 300 PixelsPerInch");
}

TEST_F(SaveImageTest, FailedSaveShowsTheErrorAloneAndKeepsTheEarlierFile) {
  make_app();
  // JPEG cannot hold 70000 columns, so the encoder fails after the conversion.
  app->input_image = solid(70000, 200, kRust);
  app->run_conversion();
  ASSERT_TRUE(app->output_image);
  const fs::path old_file = dir.path() / "old.jpg";
  std::ofstream(old_file) << "earlier content";
  const std::uint8_t* output = app->output_image->data();

  struct Case {
    fs::path path;
    const char* background;
    const char* message_part;
  };
  const Case cases[] = {
      {old_file, "white", "old.jpg"},
      {dir.path() / "missing" / "new.png", "white", "missing"},
      {old_file, "mauve", "mauve"},  // a name from "config.json" that no one knows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string() + " " + c.background);
    dialogs.calls.clear();
    app->bg_color_var.set(c.background);
    save_as(c.path);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].option("-icon"), "error");
    EXPECT_EQ(boxes()[0].option("-title"), app->tr_msg("save_error"));
    EXPECT_NE(boxes()[0].option("-message").find(c.message_part), std::string::npos)
        << boxes()[0].option("-message");
    EXPECT_EQ(app->tk().cget(app->save_message_label, "-text"), "");
  }
  EXPECT_EQ(dir.read("old.jpg"), "earlier content");
  EXPECT_FALSE(fs::exists(dir.path() / "missing"));
  EXPECT_EQ(app->output_image->data(), output);
}

TEST_F(SaveImageTest, ControlsAreReadAtSaveTimeAndNotChecked) {
  make_previewed_app();
  struct Case {
    const char* variable;
    const char* text;
    const char* error;  // the box's whole message; nullptr: saved
  };
  const Case cases[] = {
      {"strength_var", "abc", "expected floating-point number but got \"abc\""},
      {"gores_var", "200", nullptr},  // beyond the preview's rule, fine for the engine
      // Beyond the engine's integer: refused with the exact whole number.
      {"gores_var", "3000000000", "number of gores out of range: 3000000000"},
      {"gores_var", "1e20", "number of gores out of range: 100000000000000000000"},
      {"gores_var", "99999999999999999999", "number of gores out of range: 99999999999999999999"},
      {"gores_var", "-1e20", "number of gores out of range: -100000000000000000000"},
      {"strength_var", "25", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + " " + c.text);
    app->reset_parameters();
    app->gores_var.set(4);
    app->tk().call({"set", c.variable, c.text});
    dialogs.calls.clear();
    const fs::path path = dir.path() / (std::string(c.text) + ".png");
    save_as(path);
    ASSERT_EQ(boxes().size(), 1u);
    if (c.error == nullptr) {
      EXPECT_EQ(boxes()[0].option("-message"), app->tr_msg("save_success"));
      EXPECT_TRUE(fs::exists(path));
    } else {
      EXPECT_EQ(boxes()[0].option("-title"), app->tr_msg("save_error"));
      EXPECT_EQ(boxes()[0].option("-message"), c.error);
      EXPECT_FALSE(fs::exists(path));
    }
  }
}

TEST_F(SaveImageTest, EveryControlIsReadBeforeTheRenderingSettingIsRefused) {
  const struct {
    const char* frequency;  // what the last-read spin box holds
    const char* message;
  } cases[] = {
      {"abc", "expected floating-point number but got \"abc\""},
      {"1.0", "min_row_width is not a number: \"2\""},
  };
  dir.write("config.json", R"({"min_row_width": "2"})");
  make_app();
  app->input_image = solid(kWidth, kHeight, kRust);
  app->output_image = RgbaImage(1, 1);  // the preview refuses this setting; the save must too
  for (const auto& c : cases) {
    SCOPED_TRACE(c.frequency);
    app->tk().call({"set", "frequency_var", c.frequency});
    dialogs.calls.clear();
    save_as(dir.path() / "m.png");
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].option("-title"), app->tr_msg("save_error"));
    EXPECT_EQ(boxes()[0].option("-message"), c.message);
  }
  EXPECT_FALSE(fs::exists(dir.path() / "m.png"));
}

TEST_F(SaveImageTest, StatusTextIsOnScreenWhileTheConversionRuns) {
  make_previewed_app();
  // The command below refers to this local vector, so it may run only while the test body is
  // active. The idle script is scheduled once and yields one entry.
  std::vector<std::string> seen;
  // Idle work runs in the full update before the conversion.
  app->tk().create_command("test_record_label", [&](const TkInterp::Arguments&) {
    seen.push_back(app->tk().cget(app->save_message_label, "-text"));
  });
  app->tk().call({"after", "idle", "test_record_label"});
  save_as(dir.path() / "s.png");
  EXPECT_EQ(seen, std::vector<std::string>{app->tr_msg("saving_image_message")});
  EXPECT_EQ(app->tk().cget(app->save_message_label, "-text"), "");
}

TEST_F(SaveImageTest, PictureClosedByAHandlerInTheUpdateEndsInTheErrorBox) {
  make_previewed_app();
  // The exit, confirmed, drops the picture while the save lets events run.
  app->tk().create_command("test_exit", [&](const TkInterp::Arguments&) { app->on_exit(); });
  app->tk().call({"after", "idle", "test_exit"});
  // Answers the question the exit asks during the update, so that the exit goes through.
  dialogs.answer("tk_messageBox", "yes");
  save_as(dir.path() / "closed.png");
  // The first box is the exit's question and the second the save's error. The save therefore has
  // to notice after the update that the picture is gone, although it was there when the save
  // began.
  ASSERT_EQ(boxes().size(), 2u);
  EXPECT_EQ(boxes()[1].option("-title"), app->tr_msg("save_error"));
  EXPECT_FALSE(fs::exists(dir.path() / "closed.png"));
}

}  // namespace
}  // namespace pelorin
