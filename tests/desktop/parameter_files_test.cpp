// Writing the controls to a parameter file and reading one back into them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "platform/tk/tk_interp.h"

namespace pelorin {
namespace {

using nlohmann::ordered_json;
using testing_support::AppTest;
using testing_support::control_texts;
using testing_support::grid_column;

// Same order as control_texts(). These are also the values a new app saves in the first test, with
// invert's false held as "0".
const std::vector<std::string> kFallbacks = {"12",  "cos", "0",   "1.0", "0.0", "1.0",
                                             "0.3", "0.7", "0.5", "0.3", "1.0", "1.0"};

class ParameterFileTest : public AppTest {
 protected:
  // Puts a value other than the fallback into every control, so a load shows
  // which controls it set.
  void change_every_control(GoreApp& a) {
    testing_support::set_control_texts(
        a, {"7", "hex_curve", "1", "2.5", "-0.5", "3.0", "0.1", "0.2", "0.6", "0.4", "2.0", "3.0"});
    a.on_mode_change();
  }

  // Loads `bytes` through the open dialog.
  void load(GoreApp& a, const std::string& bytes) {
    // Writes the bytes as given, so a case can hold a byte-order mark or broken UTF-8. The name is
    // the same each time, and a later call replaces the earlier file.
    dir.write("in.pnq", bytes);
    dialogs.answer("tk_getOpenFile", (dir.path() / "in.pnq").string());
    a.load_parameters_from_file();
  }
};

// Pins the whole layout: member order, two-space indent, whole-valued reals with ".0", and no
// newline after the closing brace. A change in how numbers are printed fails here even if the file
// would still load.
TEST_F(ParameterFileTest, SavingTheDefaultsWritesTheTwelveMembersByteForByte) {
  GoreApp& a = make_app();
  const std::string path = (dir.path() / "defaults.pnq").string();
  dialogs.answer("tk_getSaveFile", path);
  a.save_parameters_to_file();

  EXPECT_EQ(dir.read("defaults.pnq"),
            "{\n"
            "  \"gores\": 12,\n"
            "  \"curve_mode\": \"cos\",\n"
            "  \"invert\": false,\n"
            "  \"strength\": 1.0,\n"
            "  \"bias\": 0.0,\n"
            "  \"frequency\": 1.0,\n"
            "  \"bezier_p1\": 0.3,\n"
            "  \"bezier_p2\": 0.7,\n"
            "  \"flat_center\": 0.5,\n"
            "  \"slope_width\": 0.3,\n"
            "  \"f_top\": 1.0,\n"
            "  \"f_bottom\": 1.0\n"
            "}");
  // The order matters as well as the count: the dialog is read at index 0 and the success box at
  // index 1.
  ASSERT_EQ(dialogs.calls.size(), 2u);
  const auto& dialog = dialogs.calls[0];
  EXPECT_EQ(dialog.command, "tk_getSaveFile");
  EXPECT_EQ(dialog.option("-defaultextension"), ".pnq");
  EXPECT_EQ(dialog.option("-filetypes"), "{{Pelorin Parameter File} *.pnq}");
  // Four arguments are two option and value pairs, the two checked above.
  EXPECT_EQ(dialog.args.size(), 4u) << "no title, folder or file name is proposed";
  const auto& box = dialogs.calls[1];
  EXPECT_EQ(box.option("-icon"), "info");
  EXPECT_EQ(box.option("-title"), a.tr_msg("info"));
  EXPECT_EQ(box.option("-message"), a.tr_msg("param_save_success"));
}

// Saving does not apply the preview's range rules. A top width of 25.0 is written and comes back
// although a preview run would refuse it.
TEST_F(ParameterFileTest, WhatTheControlsHoldRoundTripsThroughAFile) {
  GoreApp& a = make_app();
  // A typed mode that is no curve mode, with characters outside the BMP, a
  // gores text with a fraction (its whole part is written) and an out-of-range
  // top width: all kept.
  const std::string mode = "らせん🌀 \"spiral\"";
  change_every_control(a);
  a.mode_var.set(mode);
  // Puts in raw text, as typing would. Saving writes the whole part, so 12.7 becomes 12 in the
  // file and the control reads "12" after the load.
  a.gores_var.set_value(TclObj("12.7"));
  a.f_top_var.set(25.0);
  dialogs.answer("tk_getSaveFile", (dir.path() / "mine.pnq").string());
  a.save_parameters_to_file();
  const std::string written = dir.read("mine.pnq");
  EXPECT_NE(written.find("\"curve_mode\": \"らせん🌀 \\\"spiral\\\"\""), std::string::npos) << written;
  EXPECT_NE(written.find("\"gores\": 12,"), std::string::npos) << written;
  EXPECT_NE(written.find("\"invert\": true,"), std::string::npos) << written;

  // Without the reset the controls would still hold the saved values, and a load that did nothing
  // would pass.
  a.reset_parameters();
  dialogs.answer("tk_getOpenFile", (dir.path() / "mine.pnq").string());
  a.load_parameters_from_file();
  EXPECT_EQ(control_texts(a), (std::vector<std::string>{"12", mode, "1", "2.5", "-0.5", "3.0", "0.1",
                                                        "0.2", "0.6", "0.4", "25.0", "3.0"}));
  EXPECT_EQ(grid_column(a.tk(), a.flat_center_entry), "") << "an unknown mode shows no group";
  EXPECT_EQ(dialogs.of("tk_messageBox").size(), 1u) << "the save's info box; a load shows none";
}

// -1e999 is beyond the range of a double and turns into minus infinity. Standard JSON has no
// number for that, so the file carries the bare words Infinity and -Infinity, which the loader has
// to accept.
TEST_F(ParameterFileTest, AnInfiniteValueTypedIntoAControlLoadsBackFromItsFile) {
  GoreApp& a = make_app();
  a.f_top_var.set_value(TclObj("inf"));
  a.bias_var.set_value(TclObj("-1e999"));
  dialogs.answer("tk_getSaveFile", (dir.path() / "inf.pnq").string());
  a.save_parameters_to_file();
  const std::string written = dir.read("inf.pnq");
  EXPECT_NE(written.find("\"f_top\": Infinity,"), std::string::npos) << written;
  EXPECT_NE(written.find("\"bias\": -Infinity,"), std::string::npos) << written;

  a.reset_parameters();
  dialogs.answer("tk_getOpenFile", (dir.path() / "inf.pnq").string());
  a.load_parameters_from_file();
  EXPECT_EQ(dialogs.of("tk_messageBox").size(), 1u) << "only the save's info box";
  // "inf" was typed and "Inf" comes back: the control now holds the text Tcl makes from the loaded
  // number, not the typed one.
  EXPECT_EQ(a.f_top_var.text(), "Inf");
  EXPECT_EQ(a.bias_var.text(), "-Inf");
}

// A member missing from the file resets its control to the fallback instead of leaving it alone.
// Correction is selective: bezier_p1 1.5 (range 0 to 1) and slope_width 0.005 (minimum 0.01) are
// both replaced by 0.3, while f_top 25.0 and gores 500 are kept for the preview to refuse.
TEST_F(ParameterFileTest, LoadingSetsPresentMembersAndTheFallbacksForTheRest) {
  const struct {
    const char* name;
    const char* file;
    std::vector<std::string> controls;  // empty: the fallbacks
  } cases[] = {
      {"only gores", R"({"gores": 20})",
       {"20", "cos", "0", "1.0", "0.0", "1.0", "0.3", "0.7", "0.5", "0.3", "1.0", "1.0"}},
      {"empty object", "{}", {}},
      {"other members", R"({"note": "mine", "gores": 3, "list": [1, {"a": null}]})",
       {"3", "cos", "0", "1.0", "0.0", "1.0", "0.3", "0.7", "0.5", "0.3", "1.0", "1.0"}},
      {"p1 out of range is corrected", R"({"bezier_p1": 1.5, "slope_width": 0.005})",
       {"12", "cos", "0", "1.0", "0.0", "1.0", "0.3", "0.7", "0.5", "0.3", "1.0", "1.0"}},
      {"top width kept out of range", R"({"f_top": 25.0, "curve_mode": "frustum", "gores": 500})",
       {"500", "frustum", "0", "1.0", "0.0", "1.0", "0.3", "0.7", "0.5", "0.3", "25.0", "1.0"}},
      {"invert as integer and text", R"({"invert": 1, "strength": 0.25})",
       {"12", "cos", "1", "0.25", "0.0", "1.0", "0.3", "0.7", "0.5", "0.3", "1.0", "1.0"}},
      {"invert as Tcl boolean text", R"({"invert": "yes"})",
       {"12", "cos", "1", "1.0", "0.0", "1.0", "0.3", "0.7", "0.5", "0.3", "1.0", "1.0"}},
      {"byte-order mark inside a text is only text", "{\"curve_mode\": \"\xEF\xBB\xBF" "cos\"}",
       {"12", "\xEF\xBB\xBF" "cos", "0", "1.0", "0.0", "1.0", "0.3", "0.7", "0.5", "0.3", "1.0",
        "1.0"}},
  };
  GoreApp& a = make_app();
  for (const auto& c : cases) {
    // One app serves every row, so the controls are moved off the fallbacks first; otherwise what
    // the previous row left could pass for a fallback set by this load.
    change_every_control(a);
    load(a, c.file);
    EXPECT_EQ(control_texts(a), c.controls.empty() ? kFallbacks : c.controls) << c.name;
    ASSERT_TRUE(a.last_loaded_parameters) << c.name;
    // The record is the file as read, before any correction: in the row with bezier_p1 1.5 it
    // still says 1.5 while the control shows 0.3.
    EXPECT_EQ(*a.last_loaded_parameters, ordered_json::parse(c.file)) << c.name;
    EXPECT_EQ(a.last_loaded_parameters->dump(), ordered_json::parse(c.file).dump())
        << c.name << ": member order as read";
  }
  // The recorded calls are not cleared in the loop, so this covers every load above.
  EXPECT_TRUE(dialogs.of("tk_messageBox").empty());

  const auto dialog = dialogs.of("tk_getOpenFile").front();
  EXPECT_EQ(dialog.option("-defaultextension"), ".pnq");
  EXPECT_EQ(dialog.option("-filetypes"), "{{Pelorin Parameters} *.pnq}");
  EXPECT_EQ(dialog.args.size(), 4u);
}

// Failures come at two depths. A file that cannot be read, parsed or taken as an object leaves the
// controls untouched. A bad invert is found after gores and the mode were set, so those two keep
// the new values, while strength 5.0 further on is not applied and stays 2.5.
TEST_F(ParameterFileTest, RefusedFilesShowTheLoadErrorAndKeepTheEarlierRecord) {
  const struct {
    const char* name;
    const char* file;  // nullptr: no such file
    bool sets_gores_and_mode;
    const char* message_part;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{\"gores\": 20}", false, "byte-order mark"},
      {"JSON array", R"([{"gores": 20}])", false, "array"},
      {"cut off", R"({"gores": 20, "cur)", false, "parse error"},
      {"not UTF-8", "{\"curve_mode\": \"\xFF\"}", false, "parse error"},
      {"missing file", nullptr, false, "No such file"},
      {"invert null", R"({"gores": 20, "curve_mode": "tri_curve", "invert": null, "strength": 5.0})",
       true, "null"},
      {"invert 1.0", R"({"gores": 20, "curve_mode": "tri_curve", "invert": 1.0, "strength": 5.0})",
       true, "1.0"},
      {"invert list", R"({"gores": 20, "curve_mode": "tri_curve", "invert": [true]})", true, ""},
      {"invert text", R"({"gores": 20, "curve_mode": "tri_curve", "invert": "maybe"})", true,
       "maybe"},
      {"invert number text", R"({"gores": 20, "curve_mode": "tri_curve", "invert": "2"})", true,
       "expected boolean value but got \"2\""},
  };
  GoreApp& a = make_app();
  load(a, R"({"gores": 9, "curve_mode": "hex_curve"})");
  // A copy, not a reference: it has to stay as it was while the loads below work on
  // last_loaded_parameters.
  const ordered_json earlier = *a.last_loaded_parameters;
  for (const auto& c : cases) {
    change_every_control(a);
    // Taken after the controls were changed, so it is the state just before the load and the base
    // for what the row expects.
    const std::vector<std::string> before = control_texts(a);
    dialogs.calls.clear();
    if (c.file != nullptr) {
      load(a, c.file);
    } else {
      // No test step creates absent.pnq, so the dialog hands over a path that cannot be opened.
      dialogs.answer("tk_getOpenFile", (dir.path() / "absent.pnq").string());
      a.load_parameters_from_file();
    }
    std::vector<std::string> expected = before;
    if (c.sets_gores_and_mode) {
      // Indices follow control_texts(): 0 is gores, 1 is the curve mode.
      expected[0] = "20";
      expected[1] = "tri_curve";
    }
    EXPECT_EQ(control_texts(a), expected) << c.name;
    EXPECT_EQ(*a.last_loaded_parameters, earlier) << c.name;
    // The mode rules did not run: the group of the earlier mode is still shown.
    EXPECT_NE(grid_column(a.tk(), a.flat_center_entry), "") << c.name;
    // In the rows that set the mode, the variable now says tri_curve while the entries are still
    // laid out for hex_curve, because the load stopped before that step.
    EXPECT_EQ(grid_column(a.tk(), a.p1_entry), "") << c.name;

    const auto boxes = dialogs.of("tk_messageBox");
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].option("-icon"), "error");
    EXPECT_EQ(boxes[0].option("-title"), a.tr_msg("error"));
    const std::string message = boxes[0].option("-message");
    // The box text is the translated heading, a line break, then the detail of the failure. The
    // heading follows the language, so it is looked up and only the detail is matched literally.
    EXPECT_TRUE(message.starts_with(a.tr_msg("load_params_error") + "\n")) << message;
    EXPECT_NE(message.find(c.message_part), std::string::npos) << c.name << ": " << message;
  }
}

TEST_F(ParameterFileTest, NestingBeyondTheLimitIsRefusedWithTheLoadError) {
  // The deep value sits one level below the record: `levels` in all.
  auto record = [](const char* member, int levels) {
    return std::string(R"({"gores": 8, ")") + member + "\": " +
           std::string(static_cast<std::size_t>(levels) - 1, '[') +
           std::string(static_cast<std::size_t>(levels) - 1, ']') + "}";
  };
  GoreApp& a = make_app();
  const std::string path = (dir.path() / "in.pnq").string();
  for (const char* member : {"extra", "curve_mode"}) {
    SCOPED_TRACE(member);
    change_every_control(a);
    load(a, record(member, 1000));
    EXPECT_EQ(a.gores_var.text(), "8");
    ASSERT_TRUE(a.last_loaded_parameters);
    EXPECT_EQ(a.last_loaded_parameters->size(), 2u);

    for (const int levels : {1001, 100000}) {
      SCOPED_TRACE(levels);
      change_every_control(a);
      const std::vector<std::string> before = control_texts(a);
      const ordered_json earlier = *a.last_loaded_parameters;
      dialogs.calls.clear();
      load(a, record(member, levels));
      EXPECT_EQ(control_texts(a), before);
      EXPECT_EQ(*a.last_loaded_parameters, earlier);
      const auto boxes = dialogs.of("tk_messageBox");
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].option("-title"), a.tr_msg("error"));
      EXPECT_EQ(boxes[0].option("-message"), a.tr_msg("load_params_error") + "\n" + path +
                                                 ": nested more than 1000 levels deep");
    }
  }
}

TEST_F(ParameterFileTest, IntegersBeyond64BitsLoadAsTheirDigitsAndAreSavedExactly) {
  GoreApp& a = make_app();
  load(a, R"({"gores": 99999999999999999999, "invert": -99999999999999999999, "note": [1e20,
             12345678901234567890123]})");
  EXPECT_TRUE(dialogs.of("tk_messageBox").empty());
  EXPECT_EQ(a.gores_var.text(), "99999999999999999999");
  EXPECT_EQ(a.tk().call({a.gores_entry, "get"}), "99999999999999999999");
  EXPECT_EQ(a.invert_var.text(), "1");
  a.gores_var.set(3);
  a.restore_loaded_parameters();
  EXPECT_EQ(a.gores_var.text(), "99999999999999999999");

  // Whatever the spin box holds is written as its whole number, digit for digit.
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {
      {"99999999999999999999", "99999999999999999999"},
      {"1e20", "100000000000000000000"},
      {"-1e20", "-100000000000000000000"},
      {"18446744073709551615", "18446744073709551615"},
      {"9223372036854775808.5", "9223372036854775808"},
      {"12.7", "12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    a.tk().call({"set", a.gores_var.name(), c.typed});
    dialogs.calls.clear();
    dialogs.answer("tk_getSaveFile", (dir.path() / "big.pnq").string());
    a.save_parameters_to_file();
    EXPECT_EQ(dialogs.of("tk_messageBox").at(0).option("-message"), a.tr_msg("param_save_success"));
    const std::string written = dir.read("big.pnq");
    EXPECT_NE(written.find("{\n  \"gores\": " + std::string(c.written) + ",\n"), std::string::npos)
        << written;
    a.gores_var.set(3);
    dialogs.answer("tk_getOpenFile", (dir.path() / "big.pnq").string());
    a.load_parameters_from_file();
    EXPECT_EQ(a.gores_var.text(), c.written);
  }
}

TEST_F(ParameterFileTest, CancelledDialogsChangeNothing) {
  GoreApp& a = make_app();
  change_every_control(a);
  const std::vector<std::string> before = control_texts(a);
  // No answer is queued for either dialog, and the test counts on that acting as a cancel.
  a.save_parameters_to_file();
  a.load_parameters_from_file();
  EXPECT_EQ(control_texts(a), before);
  EXPECT_FALSE(a.last_loaded_parameters);
  EXPECT_TRUE(dialogs.of("tk_messageBox").empty());
  // One save dialog and one open dialog: both handlers did ask before giving up.
  EXPECT_EQ(dialogs.calls.size(), 2u);
  // The folder may hold other files of the app, so only the extension of a parameter file is
  // looked for.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".pnq") << entry.path();
  }
}

TEST_F(ParameterFileTest, SaveFailures) {
  GoreApp& a = make_app();
  // A control that is no number ends the handler before the dialog opens.
  a.strength_var.set_value(TclObj(""));
  // The controls are read before the user is asked for a path, so a bad one costs no dialog and
  // leaves no half-written file.
  EXPECT_THROW(a.save_parameters_to_file(), TclError);
  EXPECT_TRUE(dialogs.calls.empty());
  // Through the File menu the error is reported and the window goes on.
  a.tk().call({a.file_menu, "invoke", 4});
  // The same failure came through Tk this time: the call above returned without throwing, and
  // again no dialog was opened.
  EXPECT_TRUE(dialogs.calls.empty());
  // Makes the control readable again; otherwise the next save would stop before its dialog and not
  // reach the write.
  a.strength_var.set(1.0);

  // A path that cannot be written: the error box with the failure's message.
  dialogs.answer("tk_getSaveFile", (dir.path() / "no_such_folder" / "p.pnq").string());
  // The parent folder does not exist and saving does not create it, so the write fails. Unlike the
  // unreadable control, this failure is caught in the handler and shown in a box.
  a.save_parameters_to_file();
  auto boxes = dialogs.of("tk_messageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].option("-icon"), "error");
  EXPECT_EQ(boxes[0].option("-title"), a.tr_msg("error"));
  const std::string message = boxes[0].option("-message");
  EXPECT_TRUE(message.starts_with(a.tr_msg("param_save_error") + "\n")) << message;
  EXPECT_NE(message.find("no_such_folder"), std::string::npos) << message;
}

// Entries are invoked by position: 3 loads and 4 saves. Adding or moving an entry above them in
// the File menu shifts these numbers.
TEST_F(ParameterFileTest, TheFileMenuEntriesRunTheHandlersAndRestoreUsesTheLoadedRecord) {
  GoreApp& a = make_app();
  dir.write("in.pnq", R"({"gores": 24, "bezier_p1": 5.0, "curve_mode": "tri_curve"})");
  dialogs.answer("tk_getOpenFile", (dir.path() / "in.pnq").string());
  a.tk().call({a.file_menu, "invoke", 3});
  EXPECT_EQ(a.gores_var.get(), 24);

  // Moves every control away from the loaded values, so that the check below can only pass if the
  // button put them back.
  change_every_control(a);
  // Restoring treats the record as a load treats a file: bezier_p1 5.0 is out of range and becomes
  // 0.3, and members the record lacks get their fallbacks.
  a.tk().call({a.restore_button, "invoke"});
  EXPECT_EQ(control_texts(a), (std::vector<std::string>{"24", "tri_curve", "0", "1.0", "0.0",
                                                        "1.0", "0.3", "0.7", "0.5", "0.3", "1.0",
                                                        "1.0"}));
  // The correction goes to the control only. The record keeps the 5.0 from the file, so a later
  // restore starts from the same data.
  EXPECT_EQ((*a.last_loaded_parameters)["bezier_p1"], 5.0);

  dialogs.answer("tk_getSaveFile", (dir.path() / "out.pnq").string());
  a.tk().call({a.file_menu, "invoke", 4});
  EXPECT_NE(dir.read("out.pnq").find("\"gores\": 24,"), std::string::npos);
}

}  // namespace
}  // namespace pelorin
