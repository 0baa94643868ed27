// The preview run: the range rules in their order, the shrink to the preview
// bounds, the canvas and the window size, and the failures that end in the
// conversion-error box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"

namespace pelorin {
namespace {

using testing_support::AppTest;
using testing_support::solid;

constexpr testing_support::Rgb kGreen{30, 160, 90};

// Adds readers for what a run leaves behind, the box texts and the window size. They use `app` and
// the recorded dialogs, so make_app() comes first.
class PreviewTest : public AppTest {
 protected:
  std::vector<std::string> box_messages() {
    std::vector<std::string> out;
    for (const auto& call : dialogs.of("tk_messageBox")) out.push_back(call.option("-message"));
    return out;
  }
  // Builds the heading, line break and detail that a failed conversion shows. With an empty detail
  // it gives the common beginning, for cases where the rest of the text is not pinned.
  std::string conversion_error(const std::string& text) {
    return app->tr_msg("conversion_error") + "\n" + text;
  }
  // "1000x610" of "1000x610+0+0".
  std::string window_size() {
    // The position after the first '+' is up to the window manager, so only the size is compared.
    const std::string geometry = app->tk().call({"wm", "geometry", "."});
    return geometry.substr(0, geometry.find('+'));
  }
};

TEST_F(PreviewTest, WithoutAnImageTheRunIsRefused) {
  make_app();
  app->output_image = RgbaImage(1, 1);
  app->run_conversion();
  ASSERT_EQ(dialogs.of("tk_messageBox").size(), 1u);
  EXPECT_EQ(dialogs.calls[0].option("-title"), app->tr_msg("error"));
  EXPECT_EQ(dialogs.calls[0].option("-message"), app->tr_msg("load_image_error"));
  EXPECT_FALSE(app->output_image);
}

TEST_F(PreviewTest, RangeRulesAreAppliedInOrderAndTheFirstFailureIsTold) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> typed;  // variable, text
    const char* key;  // the box's message key; nullptr for a run that passes
  };
  const Case cases[] = {
      {"bounds pass",
       {{"gores_var", "1"}, {"strength_var", "0.01"}, {"bias_var", "-1.0"}},
       nullptr},
      {"upper bounds pass",
       {{"gores_var", "128"},
        {"strength_var", "10.0"},
        {"bias_var", "1.0"},
        {"frequency_var", "10.0"},
        {"f_top_var", "0.0"},
        {"f_bottom_var", "10.0"}},
       nullptr},
      {"lower bounds pass",
       {{"frequency_var", "0.01"}, {"p1_var", "0.0"}, {"p2_var", "1.0"}, {"f_bottom_var", "0.0"}},
       nullptr},
      {"hex_curve bounds pass",
       {{"mode_var", "hex_curve"}, {"flat_center_var", "0.0"}, {"slope_width_var", "0.01"}},
       nullptr},
      {"hex_curve upper bounds pass",
       {{"mode_var", "hex_curve"}, {"flat_center_var", "1.0"}, {"slope_width_var", "1.0"}},
       nullptr},
      {"gores with a fraction read whole", {{"gores_var", "128.9"}}, nullptr},
      {"gores first", {{"gores_var", "0"}, {"strength_var", "20.0"}}, "gores_range_error"},
      {"gores above", {{"gores_var", "129"}}, "gores_range_error"},
      // Whole parts beyond 64 bits are read, and refused by the rule.
      {"gores 1e20", {{"gores_var", "1e20"}}, "gores_range_error"},
      {"gores of 20 digits", {{"gores_var", "99999999999999999999"}}, "gores_range_error"},
      {"gores -1e20", {{"gores_var", "-1e20"}}, "gores_range_error"},
      {"gores 2^64 - 1", {{"gores_var", "18446744073709551615"}}, "gores_range_error"},
      {"strength", {{"strength_var", "0.0"}, {"bias_var", "5"}}, "strength_range_error"},
      {"bias", {{"bias_var", "-1.01"}, {"frequency_var", "0"}}, "bias_range_error"},
      // The one text that is the same in every language.
      {"frequency", {{"frequency_var", "0.0"}}, "frequency must be between 0.01 and 10.0"},
      {"strength above", {{"strength_var", "10.01"}}, "strength_range_error"},
      {"frequency above", {{"frequency_var", "10.01"}}, "frequency must be between 0.01 and 10.0"},
      {"bezier p1", {{"p1_var", "-0.01"}, {"flat_center_var", "5"}}, "bezier_range_error"},
      {"bezier p2", {{"p2_var", "1.5"}}, "bezier_range_error"},
      {"flat centre outside hex_curve", {{"flat_center_var", "1.5"}}, nullptr},
      {"flat centre",
       {{"mode_var", "hex_curve"}, {"flat_center_var", "1.5"}},
       "trapezoid_flat_center_error"},
      {"slope width",
       {{"mode_var", "hex_curve"}, {"slope_width_var", "0.0"}},
       "trapezoid_slope_width_error"},
      {"mode compared exactly", {{"mode_var", "hex_curve "}, {"slope_width_var", "0.0"}}, nullptr},
      {"flat centre before slope width",
       {{"mode_var", "hex_curve"}, {"flat_center_var", "-0.1"}, {"slope_width_var", "2"}},
       "trapezoid_flat_center_error"},
      {"slope width above",
       {{"mode_var", "hex_curve"}, {"slope_width_var", "1.01"}, {"f_top_var", "-1"}},
       "trapezoid_slope_width_error"},
      {"frustum bottom", {{"f_bottom_var", "10.01"}}, "frustum_param_error_body"},
      {"frustum values in every mode",
       {{"mode_var", "cos"}, {"f_top_var", "12.0"}},
       "frustum_param_error_body"},
  };
  make_app();
  app->input_image = solid(300, 200, kGreen);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app->reset_parameters();
    for (const auto& [variable, text] : c.typed) app->tk().call({"set", variable, text});
    app->output_image = RgbaImage(1, 1);  // an earlier result, which a refusal must drop
    dialogs.calls.clear();
    app->run_conversion();
    if (c.key == nullptr) {
      EXPECT_EQ(box_messages(), std::vector<std::string>{});
      ASSERT_TRUE(app->output_image);
      EXPECT_EQ(app->output_image->width(), 300);
      continue;
    }
    EXPECT_EQ(box_messages(), std::vector<std::string>{app->tr_msg(c.key)});
    EXPECT_EQ(dialogs.calls[0].option("-title"), app->tr_msg("error"));
    EXPECT_FALSE(app->output_image);
  }
}

TEST_F(PreviewTest, ControlThatIsNoNumberEndsInTheConversionErrorWithTclsText) {
  make_app();
  app->input_image = solid(300, 200, kGreen);
  app->tk().call({"set", "bias_var", "abc"});
  app->tk().call({"set", "p1_var", "xyz"});  // read later: the bias supplies the text
  app->output_image = RgbaImage(1, 1);
  app->run_conversion();
  EXPECT_EQ(
      box_messages(),
      std::vector<std::string>{conversion_error("expected floating-point number but got \"abc\"")});
  EXPECT_FALSE(app->output_image);
}

TEST_F(PreviewTest, InputIsShrunkToTheBoundsAndTheWindowFitsTheCanvas) {
  struct Case {
    int width, height, gores;
    int preview_width, preview_height;  // 0: the run fails
    const char* window;
  };
  const Case cases[] = {
      {2000, 1000, 12, 960, 480, "1000x610"},
      {1920, 1080, 12, 853, 480, "980x610"},
      {300, 200, 12, 300, 200, "980x330"},  // never enlarged
      {961, 1, 12, 0, 0, nullptr},          // the height truncates to 0
      {2000, 40000, 128, 0, 0, nullptr},    // 24 columns for 128 gores
  };
  make_app();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    app->gores_var.set(c.gores);
    app->input_image = solid(c.width, c.height, kGreen);
    dialogs.calls.clear();
    app->run_conversion();
    settle();
    if (c.preview_width == 0) {
      ASSERT_EQ(box_messages().size(), 1u);
      EXPECT_EQ(box_messages()[0].rfind(conversion_error(""), 0), 0u) << box_messages()[0];
      EXPECT_FALSE(app->output_image);
      continue;
    }
    EXPECT_TRUE(box_messages().empty());
    ASSERT_TRUE(app->output_image && app->tk_preview);
    EXPECT_EQ(app->output_image->width(), c.preview_width);
    EXPECT_EQ(app->output_image->height(), c.preview_height);
    EXPECT_EQ(app->tk_preview->width(), c.preview_width);
    EXPECT_EQ(app->tk().cget(app->canvas, "-width"), std::to_string(c.preview_width));
    EXPECT_EQ(app->tk().cget(app->canvas, "-height"), std::to_string(c.preview_height));
    const std::string items = app->tk().call({app->canvas, "find", "all"});
    ASSERT_EQ(items.find(' '), std::string::npos) << "one item: " << items;
    EXPECT_EQ(app->tk().call({app->canvas, "type", items}), "image");
    EXPECT_EQ(app->tk().call({app->canvas, "coords", items}), "0.0 0.0");
    EXPECT_EQ(app->tk().call({app->canvas, "itemcget", items, "-anchor"}), "nw");
    EXPECT_EQ(app->tk().call({app->canvas, "itemcget", items, "-image"}), app->tk_preview->name());
    EXPECT_EQ(window_size(), c.window);
  }
}

TEST_F(PreviewTest, FailedRunKeepsTheCanvasButDropsTheResult) {
  make_app();
  app->input_image = solid(300, 200, kGreen);
  app->run_conversion();
  ASSERT_TRUE(app->output_image && app->tk_preview);
  const std::string photo = app->tk_preview->name();
  const std::string items = app->tk().call({app->canvas, "find", "all"});

  app->gores_var.set(0);
  app->run_conversion();
  EXPECT_FALSE(app->output_image);
  EXPECT_EQ(app->tk_preview->name(), photo);
  EXPECT_EQ(app->tk().call({app->canvas, "find", "all"}), items);
  EXPECT_EQ(app->tk().cget(app->canvas, "-width"), "300");
}

TEST_F(PreviewTest, RenderingSettingThatIsNoNumberEndsInTheConversionError) {
  const struct {
    const char* config;
    const char* setting;
  } cases[] = {
      {R"({"preview_max_width": "960"})", "preview_max_width"},
      {R"({"preview_max_height": null})", "preview_max_height"},
      {R"({"min_row_width": [2]})", "min_row_width"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    dir.write("config.json", c.config);
    make_app();
    dialogs.calls.clear();
    app->input_image = solid(300, 200, kGreen);
    app->run_conversion();
    ASSERT_EQ(box_messages().size(), 1u);
    EXPECT_NE(box_messages()[0].find(c.setting), std::string::npos) << box_messages()[0];
    EXPECT_EQ(box_messages()[0].rfind(conversion_error(""), 0), 0u);
    EXPECT_FALSE(app->output_image);
    app.reset();
  }
}

TEST_F(PreviewTest, RenderingSettingBeyond64BitsIsTheNumberItIs) {
  // Each setting as an integer of 20 digits runs exactly as the double 1e20:
  // no bound on the preview, and no row wide enough to be drawn.
  for (const char* setting : {"min_row_width", "preview_max_width", "preview_max_height"}) {
    SCOPED_TRACE(setting);
    std::vector<std::uint8_t> results[2];
    for (int i = 0; i < 2; ++i) {
      const char* value = i == 0 ? "99999999999999999999" : "1e20";
      dir.write("config.json", std::string("{\"") + setting + "\": " + value + "}");
      make_app();
      app->input_image = solid(300, 200, kGreen);
      app->run_conversion();
      EXPECT_EQ(box_messages(), std::vector<std::string>{});
      ASSERT_TRUE(app->output_image);
      EXPECT_EQ(app->output_image->width(), 300);
      results[i].assign(app->output_image->data(),
                        app->output_image->data() + app->output_image->size_bytes());
      app.reset();
      dialogs.calls.clear();
    }
    EXPECT_EQ(results[0], results[1]);
  }
}

}  // namespace
}  // namespace pelorin
