// Reset to the start-up values and restore from the loaded or the
// configuration record.
#include <gtest/gtest.h>

#include <string>

#include "app_fixture.h"

namespace pelorin {
namespace {

using testing_support::AppTest;

using ResetRestoreTest = AppTest;

using testing_support::control_texts;

// The twelve controls' texts, in the parameter-set order.
std::string controls(GoreApp& a) {
  std::string out;
  for (const std::string& text : control_texts(a)) out += (out.empty() ? "" : " ") + text;
  return out;
}

void change_every_control(GoreApp& a) {
  testing_support::set_control_texts(
      a, {"99", "sin", "0", "9.5", "-0.5", "7.0", "0.11", "0.22", "0.33", "0.44", "5.5", "6.5"});
}

TEST_F(ResetRestoreTest, ResetReturnsEveryControlToTheStartUpValues) {
  dir.write("config.json", R"({"gores": 20, "curve_mode": "frustum", "invert": true,
    "strength": 2.0, "bias": 0.25, "frequency": 3.0, "bezier_p1": 0.1, "bezier_p2": 0.9,
    "flat_center": 0.6, "slope_width": 0.2, "f_top": 2.0, "f_bottom": 3.0})");
  GoreApp& a = make_app();
  const std::string start = "20 frustum 1 2.0 0.25 3.0 0.1 0.9 0.6 0.2 2.0 3.0";
  EXPECT_EQ(controls(a), start);
  change_every_control(a);
  // Runs the mode rules for sin, so the checks on the f_top entry below look at what the reset
  // does on its way back to frustum.
  a.on_mode_change();
  // Tk counts menu entries from 0. Invoking entry 2 runs the reset through its menu command, as a
  // click would.
  a.tk().call({a.settings_menu, "invoke", 2});
  EXPECT_EQ(controls(a), start);
  EXPECT_EQ(a.tk().cget(a.f_top_entry, "-state"), "normal");
  // Tk maps widgets in later event handling, so the state can be read at once but ismapped only
  // after this.
  settle();
  EXPECT_EQ(a.tk().call({"winfo", "ismapped", a.f_top_entry}), "1");
}

TEST_F(ResetRestoreTest, RestoreTakesTheLoadedRecordElseTheConfigurationRecord) {
  dir.write("config.json", R"({"gores": 20, "strength": 2.0, "curve_mode": "sin"})");
  GoreApp& a = make_app();
  const std::string from_config = "20 sin 0 2.0 0.0 1.0 0.3 0.7 0.5 0.3 1.0 1.0";
  const std::string defaults_but_24 = "24 cos 0 1.0 0.0 1.0 0.3 0.7 0.5 0.3 1.0 1.0";
  struct Step {
    const char* what;
    const char* loaded;  // nullptr: none held
    std::string want;
  };
  // A loaded record replaces the configuration as a whole: with only gores given, strength becomes
  // the default 1.0 and not the configuration's 2.0. In the last step bezier_p1 5.0 falls back to
  // 0.3, while f_top 25.0 is kept and "yes" reads as true.
  const Step steps[] = {
      {"nothing loaded", nullptr, from_config},
      {"a record with gores only", R"({"gores": 24, "other": [1]})", defaults_but_24},
      {"an empty record counts as none", "{}", from_config},
      {"an out-of-range shape value is corrected",
       R"({"bezier_p1": 5.0, "f_top": 25.0, "invert": "yes", "curve_mode": "tri_curve"})",
       "12 tri_curve 1 1.0 0.0 1.0 0.3 0.7 0.5 0.3 25.0 1.0"},
  };
  // The steps share one window, and the last one leaves its record loaded, which the checks after
  // the loop rely on.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.loaded == nullptr) {
      a.last_loaded_parameters.reset();
    } else {
      a.last_loaded_parameters = GoreApp::Json::parse(s.loaded);
    }
    // Overwrites the previous step's result, so that a restore that did nothing could not pass.
    change_every_control(a);
    a.tk().call({a.restore_button, "invoke"});
    EXPECT_EQ(controls(a), s.want);
  }
  a.tk().call({a.settings_menu, "invoke", 2});
  EXPECT_EQ(controls(a), "20 sin 0 2.0 0.0 1.0 0.3 0.7 0.5 0.3 1.0 1.0");
  a.tk().call({a.restore_button, "invoke"});
  EXPECT_EQ(controls(a), "12 tri_curve 1 1.0 0.0 1.0 0.3 0.7 0.5 0.3 25.0 1.0")
      << "a reset does not forget the loaded record";
  EXPECT_EQ((*a.last_loaded_parameters)["bezier_p1"], 5.0) << "the record itself is not corrected";
}

TEST_F(ResetRestoreTest, RefusedInvertStopsAtThatVariable) {
  GoreApp& a = make_app();
  a.last_loaded_parameters = GoreApp::Json::parse(R"({"gores": 30, "curve_mode": "frustum",
    "invert": 1.0})");
  a.mode_var.set("cos");
  a.on_mode_change();
  // The refusal does not reach the test as an exception from invoke; its text is looked for on
  // stderr.
  testing::internal::CaptureStderr();
  a.tk().call({a.restore_button, "invoke"});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("expected boolean value but got 1.0"), std::string::npos) << err;
  // The variables are set in order and not rolled back: gores and mode come before invert, so they
  // already hold the record's values.
  EXPECT_EQ(a.gores_var.get(), 30);
  EXPECT_EQ(a.mode_var.get(), "frustum");
  settle();
  EXPECT_EQ(a.tk().call({"winfo", "ismapped", a.f_top_entry}), "0")
      << "the mode rules did not run";
}

}  // namespace
}  // namespace pelorin
