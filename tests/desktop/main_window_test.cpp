// Building the main window: the start-up values, the state after
// construction and the configuration written on the way.
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"
#include "desktop/config_file.h"

namespace pelorin {
namespace {

using testing_support::AppTest;

using MainWindowTest = AppTest;

TEST_F(MainWindowTest, WithoutConfigFileTheDefaultsStandAndOnlyTheColourIsWritten) {
  GoreApp& a = make_app();
  EXPECT_EQ(dir.read("config.json"), "{\n  \"bg_color\": \"white\"\n}");
  EXPECT_EQ(a.current_lang, "ja");
  EXPECT_EQ(a.gores_var.get(), 12);
  EXPECT_EQ(a.mode_var.get(), "cos");
  EXPECT_FALSE(a.invert_var.get());
  EXPECT_EQ(a.strength_var.text(), "1.0");
  EXPECT_EQ(a.min_row_width, 2);
  EXPECT_EQ(a.preview_max_width, 960);
  EXPECT_EQ(a.preview_max_height, 480);
  EXPECT_EQ(a.image_dpi, (ImageDpi{300.0, 300.0}));
  EXPECT_FALSE(a.input_image || a.output_image || a.tk_preview || a.last_loaded_parameters);
  EXPECT_EQ(a.tk().call({"wm", "title", "."}), "Pelorin");
  EXPECT_EQ(a.tk().call({"winfo", "width", "."}), "980");
  EXPECT_EQ(a.tk().call({"winfo", "height", "."}), "480");
  EXPECT_EQ(a.tk().cget(a.canvas, "-bg"), "white");
  EXPECT_EQ(a.tk().cget(a.canvas, "-width"), "1");
  EXPECT_EQ(a.tk().cget(a.canvas, "-height"), "1");
  EXPECT_EQ(a.tk().cget(a.save_message_label, "-text"), "");
  EXPECT_TRUE(dialogs.calls.empty());
}

}  // namespace
}  // namespace pelorin
