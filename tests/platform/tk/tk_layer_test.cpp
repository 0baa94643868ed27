// The Tk layer against a real interpreter on the test run's private X server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/tk/exact_integer.h"
#include "platform/tk/text_keys.h"
#include "platform/tk/tk_dialogs.h"
#include "platform/tk/tk_interp.h"
#include "platform/tk/tk_menu.h"
#include "platform/tk/tk_photo.h"
#include "platform/tk/tk_variable.h"
#include "platform/tk/tk_widgets.h"
#include "platform/tk/window_icon.h"
#include "tests/folders.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Drives the Tk wrappers against a live interpreter and checks what Tcl and C++ each see of the
// same value. The fixture tests mostly write through one side, a wrapper or a raw Tcl command, and
// read through the other, covering variables, commands, photos, dialogs and the window icon.
// GoogleTest builds a new fixture, and so a new interpreter, for each test, which is why names
// such as test_double can recur. The icon parser tests at the end need no interpreter and work on
// bytes assembled in memory.
class TkLayerTest : public testing::Test {
 protected:
  TkInterp tk;
};

TEST_F(TkLayerTest, VariablesReadAsTheirKind) {
  // The boolean variable reads any number Tcl takes as a truth value, but is
  // set only from boolean words: a set refuses "2" and "12.7".
  struct Case {
    const char* text;
    bool int_ok;
    long long as_int;
    bool double_ok;
    double as_double;
    bool bool_read_ok;
    bool as_bool;
    bool bool_set_ok;
  };
  // An integer read drops the fraction towards zero, so "12.7" gives 12 and "-12.7" gives -12.
  // "1e300" is a good double and a true boolean but too large for an integer. "n" is an
  // unambiguous start of "no", while "o" could be "on" or "off" and is refused.
  const Case cases[] = {
      {"12", true, 12, true, 12.0, true, true, false},
      {"12.7", true, 12, true, 12.7, true, true, false},
      {"-12.7", true, -12, true, -12.7, true, true, false},
      {"0", true, 0, true, 0.0, true, false, true},
      {"1", true, 1, true, 1.0, true, true, true},
      {"0x10", true, 16, true, 16.0, true, true, false},
      {" 3 ", true, 3, true, 3.0, true, true, false},
      {"1e3", true, 1000, true, 1000.0, true, true, false},
      {"yes", false, 0, false, 0.0, true, true, true},
      {"off", false, 0, false, 0.0, true, false, true},
      {"TRUE", false, 0, false, 0.0, true, true, true},
      {"n", false, 0, false, 0.0, true, false, true},
      {"o", false, 0, false, 0.0, false, false, false},
      {"abc", false, 0, false, 0.0, false, false, false},
      {"", false, 0, false, 0.0, false, false, false},
      {"1e300", false, 0, true, 1e300, true, true, false},
  };
  IntVar i(tk, "test_int", TclObj());
  DoubleVar d(tk, "test_double", TclObj());
  StringVar s(tk, "test_string", "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Storing does not parse: even "abc" goes in and text() returns it unchanged. A wrong kind
    // shows up only when get() converts it.
    i.set_value(TclObj(c.text));
    d.set_value(TclObj(c.text));
    s.set(c.text);
    EXPECT_EQ(s.get(), c.text);
    EXPECT_EQ(i.text(), c.text);
    if (c.int_ok) {
      EXPECT_EQ(i.get(), c.as_int);
    } else {
      EXPECT_THROW(i.get(), TclError);
    }
    if (c.double_ok) {
      EXPECT_DOUBLE_EQ(d.get(), c.as_double);
    } else {
      EXPECT_THROW(d.get(), TclError);
    }
    BoolVar b(tk, "test_bool");
    // What a Tcl script (or a widget) leaves in the variable is read as Tcl reads it.
    tk.call({"set", b.name(), c.text});
    if (c.bool_read_ok) {
      EXPECT_EQ(b.get(), c.as_bool);
    } else {
      EXPECT_THROW(b.get(), TclError);
    }
    if (c.bool_set_ok) {
      // The opposite value goes in first, so the last read proves that set_value() wrote. For
      // "yes" the variable goes from true to false and back to true.
      b.set(!c.as_bool);
      b.set_value(TclObj(c.text));
      EXPECT_EQ(b.get(), c.as_bool);
    } else {
      // The raw Tcl set above may have left text that get() cannot read, such as "abc", so a known
      // true value replaces it before the refusal is tried.
      b.set(true);
      EXPECT_THROW(b.set_value(TclObj(c.text)), TclError);
      EXPECT_TRUE(b.get()) << "a refused value leaves the variable unchanged";
    }
  }
}

TEST_F(TkLayerTest, IntegerVariableReadsWholeNumbersOfAnySizeExactly) {
  // 1e300 as a double is not 10^300: its exact whole value, digit for digit.
  const std::string e300 =
      "1000000000000000052504760255204420248704468581108159154915854115511802457988908195786371"
      "3750804478640437044438328838781769425232353604305756447921847867069828483872009265758037"
      "3783023379478809005936895323497079994508111903896764088007465274278014249457925878882005"
      "6842838115669472196386865459400540160";
  const struct {
    const char* text;
    std::string exact;
    bool fits;  // whether get() gives the same value as a long long
  } cases[] = {
      {"99999999999999999999", "99999999999999999999", false},
      {"-99999999999999999999", "-99999999999999999999", false},
      {"1e20", "100000000000000000000", false},
      {"-1e20", "-100000000000000000000", false},
      {"1e300", e300, false},
      // Tcl's 64-bit reading would wrap these two round to -1 and to -2^63.
      {"18446744073709551615", "18446744073709551615", false},
      {"9223372036854775808", "9223372036854775808", false},
      {"9223372036854775807", "9223372036854775807", true},
      {"-9223372036854775808", "-9223372036854775808", true},
      {"12.7", "12", true},
      {"-12.7", "-12", true},
      {"-0.5", "0", true},
      {"0x10", "16", true},
      {" 3 ", "3", true},
  };
  IntVar i(tk, "test_int", TclObj());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    i.set_value(TclObj(c.text));
    EXPECT_EQ(i.exact().digits(), c.exact);
    EXPECT_EQ(i.text(), c.text) << "reading leaves the text as typed";
    if (c.fits) {
      EXPECT_EQ(std::to_string(i.get()), c.exact);
    } else {
      try {
        i.get();
        ADD_FAILURE() << "read as " << i.get();
      } catch (const TclError& e) {
        EXPECT_EQ(e.what(), "integer value out of range: \"" + std::string(c.text) + "\"");
      }
    }
  }
  // What is no finite number is refused by both readings, with the same text.
  const struct {
    const char* text;
    const char* message;
  } refused[] = {
      {"inf", "integer value out of range: \"inf\""},
      {"-Inf", "integer value out of range: \"-Inf\""},
      {"NaN", "floating point value is Not a Number"},
      {"abc", "expected floating-point number but got \"abc\""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text);
    i.set_value(TclObj(c.text));
    for (const bool exact : {true, false}) {
      try {
        if (exact) {
          i.exact();
        } else {
          i.get();
        }
        ADD_FAILURE() << "accepted";
      } catch (const TclError& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
}

TEST(ExactIntegerTest, DigitsAreCanonicalAndFitALongLongOnlyWithinItsRange) {
  EXPECT_EQ(ExactInteger(-42).digits(), "-42");
  EXPECT_EQ(ExactInteger(-42), ExactInteger::from_digits("-42"));
  EXPECT_EQ(ExactInteger::from_digits("-9223372036854775808").to_long_long(),
            std::numeric_limits<long long>::min());
  EXPECT_EQ(ExactInteger::from_digits("-9223372036854775809").to_long_long(), std::nullopt);
  EXPECT_EQ(ExactInteger::from_digits("9223372036854775808").to_long_long(), std::nullopt);
  for (const char* text : {"", "-", "-0", "007", "+1", "1.0", "1e3", " 1", "0x10"}) {
    EXPECT_THROW(ExactInteger::from_digits(text), std::invalid_argument) << text;
  }
}

TEST_F(TkLayerTest, ReadErrorsCarryTclsMessage) {
  DoubleVar d(tk, "test_double", TclObj("abc"));
  try {
    d.get();
    FAIL();
  } catch (const TclError& e) {
    EXPECT_STREQ(e.what(), "expected floating-point number but got \"abc\"");
  }
}

TEST_F(TkLayerTest, NumbersKeepTheirKindAndVariablesAreBoundToWidgets) {
  DoubleVar d(tk, "test_double", TclObj(1.0));
  // The text keeps its decimal point, so a double of 1.0 stays distinct from an integer, which
  // prints as "12" below.
  EXPECT_EQ(d.text(), "1.0");
  d.set(0.3);
  EXPECT_EQ(d.text(), "0.3");
  IntVar i(tk, "test_int", TclObj(12));
  EXPECT_EQ(i.text(), "12");
  BoolVar b(tk, "test_bool");
  EXPECT_EQ(b.text(), "0");

  tk.call({"ttk::entry", ".e", "-textvariable", d.name()});
  EXPECT_EQ(tk.call({".e", "get"}), "0.3");
  // The entry still shows "0.3"; without clearing it, the insert at index 0 would leave "7.50.3".
  tk.call({".e", "delete", 0, "end"});
  tk.call({".e", "insert", 0, "7.5"});
  EXPECT_DOUBLE_EQ(d.get(), 7.5);
}

TEST_F(TkLayerTest, DataNeverRunsAsScript) {
  int calls = 0;
  tk.create_command("boom", [&calls](const TkInterp::Arguments&) { ++calls; });
  // Holds command and variable substitution, braces, a backslash, quotes and a command separator.
  // Evaluating it as script could run boom, which the counter would show.
  const std::string nasty = "a[boom]$y{.png} \\ \"q\" ;boom";
  tk.call({"wm", "title", ".", nasty});
  EXPECT_EQ(tk.call({"wm", "title", "."}), nasty);
  tk.call({"ttk::label", ".l", "-text", nasty});
  EXPECT_EQ(tk.cget(".l", "-text"), nasty);
  StringVar s(tk, "test_string", nasty);
  EXPECT_EQ(s.get(), nasty);
  // Lets pending events and idle redraws run before the count is checked, so a delayed evaluation
  // would be caught too.
  tk.call({"update"});
  EXPECT_EQ(calls, 0);
}

TEST_F(TkLayerTest, TextOutsideTheBasicPlaneCrossesAsRealUtf8) {
  const std::string name = "gore \xF0\x9F\x98\x80 \xE5\x9C\xB0\xE7\x90\x83.png";  // emoji, CJK
  StringVar s(tk, "test_string", name);
  EXPECT_EQ(s.get(), name);
  EXPECT_EQ(tk.call({"file", "tail", "/tmp/" + name}), name);

  // A file that Tcl creates under that name is the same file for C++.
  const testing_support::TempDir dir("tk_utf8");
  const std::string path = (dir.path() / name).string();
  const std::string channel = tk.call({"open", path, "w"});
  tk.call({"close", channel});
  EXPECT_TRUE(fs::exists(fs::u8path(path)));
}

TEST_F(TkLayerTest, HandlerErrorsAreReportedAndTheCallGoesOn) {
  tk.create_command("failing", [](const TkInterp::Arguments& args) {
    throw std::runtime_error("cannot do " + args.at(0));
  });
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(tk.call({"failing", "this"}));
  // A second call shows that the command survives its own failure.
  EXPECT_NO_THROW(tk.call({"failing", "it again"}));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("cannot do this"), std::string::npos) << err;
  EXPECT_NE(err.find("cannot do it again"), std::string::npos) << err;
}

TEST_F(TkLayerTest, ResultCommandsAnswerAndCallsFailWithTclsMessage) {
  tk.create_result_command("echo", [](const TkInterp::Arguments& args) { return args.at(0); });
  EXPECT_EQ(tk.call({"echo", "[x]"}), "[x]");
  try {
    tk.call({"no_such_command"});
    FAIL();
  } catch (const TclError& e) {
    EXPECT_STREQ(e.what(), "invalid command name \"no_such_command\"");
  }
}

TEST_F(TkLayerTest, PhotoKeepsColoursAndStraightAlpha) {
  RgbaImage image(3, 1);
  // Four bytes per pixel: opaque red, fully transparent blue, and a colour at alpha 128.
  // Premultiplying would turn the last one into roughly 5 100 15.
  const std::uint8_t pixels[] = {255, 0, 0, 255, 0, 0, 255, 0, 10, 200, 30, 128};
  std::copy(std::begin(pixels), std::end(pixels), image.data());
  std::string name;
  {
    TkPhoto photo = TkPhoto::from_rgba(tk, image);
    // Copied out because the photo is gone after this block, when the name is looked up again.
    name = photo.name();
    EXPECT_EQ(photo.width(), 3);
    EXPECT_EQ(photo.height(), 1);
    EXPECT_EQ(tk.call({name, "get", 0, 0}), "255 0 0");
    EXPECT_EQ(tk.call({name, "transparency", "get", 0, 0}), "0");
    EXPECT_EQ(tk.call({name, "transparency", "get", 1, 0}), "1");
    // Straight alpha: a half-transparent pixel keeps its full colour.
    EXPECT_EQ(tk.call({name, "get", 2, 0}), "10 200 30");
  }
  EXPECT_EQ(tk.call({"lsearch", "-exact", tk.call_obj({"image", "names"}), name}), "-1")
      << "the photo is deleted with its owner";
}

TEST_F(TkLayerTest, DialogsAreCalledAsPlainTkCommandsWithEachOptionItsOwnWord) {
  std::vector<TkInterp::Arguments> calls;
  std::string answer;
  // Captures answer by reference, so each assignment below decides what the next dialog returns.
  auto record = [&](const TkInterp::Arguments& args) {
    calls.push_back(args);
    return answer;
  };
  // Takes over Tk's own command names, so no real dialog opens and waits for a user.
  tk.create_result_command("tk_messageBox", record);
  tk.create_result_command("tk_getOpenFile", record);
  tk.create_result_command("tk_getSaveFile", record);

  answer = "yes";
  EXPECT_TRUE(ask_yes_no(tk, "T [x]", "M $y"));
  answer = "no";
  EXPECT_FALSE(ask_yes_no(tk, "T", "M"));
  answer = "ok";
  show_message(tk, MessageIcon::kError, "E", "line 1\nline 2");
  answer = "/tmp/a [b].png";
  EXPECT_EQ(ask_open_file(tk, {{"Image files", {"*.png", "*.jpg"}}, {"PNG", {"*.png"}}}),
            "/tmp/a [b].png");
  EXPECT_EQ(ask_save_file(tk, {{"PNG", {"*.png"}}}, ".png"), "/tmp/a [b].png");

  // Stops the test here on a wrong count, since the lines below index into calls.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0], (TkInterp::Arguments{"-icon", "question", "-type", "yesno", "-title",
                                           "T [x]", "-message", "M $y"}));
  EXPECT_EQ(calls[2], (TkInterp::Arguments{"-icon", "error", "-type", "ok", "-title", "E",
                                           "-message", "line 1\nline 2"}));
  // Tcl list quoting: "Image files" needs braces for its space, while the lone pattern *.png needs
  // none.
  EXPECT_EQ(calls[3], (TkInterp::Arguments{"-filetypes", "{{Image files} {*.png *.jpg}} {PNG *.png}"}));
  EXPECT_EQ(calls[4],
            (TkInterp::Arguments{"-filetypes", "{PNG *.png}", "-defaultextension", ".png"}));
}

TEST_F(TkLayerTest, RecordedTextsRelabelTheEntriesAndWidgetsTheyWereBuiltAs) {
  TextKeys texts;
  std::string suffix = " 1";
  const TextKeys::Translate translate = [&suffix](const std::string& key) { return key + suffix; };
  MenuBuilder menus(tk, translate, texts);
  StringVar choice(tk, "test_choice", "b");
  menus.menu_bar(".bar");
  menus.menu(".bar.m");
  menus.add_command(".bar.m", "open", "open_cmd");
  menus.add_separator(".bar.m");
  menus.menu(".bar.m.sub");
  menus.add_radio_button(".bar.m.sub", "pick_a", choice.name(), "a", "pick_cmd");
  menus.add_cascade(".bar.m", "more", ".bar.m.sub");
  menus.add_cascade(".bar", "file", ".bar.m");
  make_label(tk, ".l", translate("title"));
  texts.add_widget(".l", "title");
  EXPECT_THROW(menus.add_separator(".elsewhere"), std::logic_error);

  // Each place is found again by the index it was built at: after the
  // separator, and after the menu bar's tear-off entry.
  suffix = " 2";
  texts.relabel(tk, translate);
  auto label = [this](const char* menu, int index) {
    return tk.call({menu, "entrycget", index, "-label"});
  };
  EXPECT_EQ(label(".bar", 1), "file 2");
  EXPECT_EQ(label(".bar.m", 0), "open 2");
  EXPECT_EQ(tk.call({".bar.m", "type", 1}), "separator");
  EXPECT_EQ(label(".bar.m", 2), "more 2");
  EXPECT_EQ(label(".bar.m.sub", 0), "pick_a 2");
  EXPECT_EQ(tk.call({".bar.m.sub", "entrycget", 0, "-value"}), "a");
  EXPECT_EQ(tk.cget(".l", "-text"), "title 2");
  EXPECT_EQ(tk.call({".bar", "type", 0}), "tearoff");
  EXPECT_EQ(tk.cget(".bar.m", "-tearoff"), "0");
}

TEST_F(TkLayerTest, WindowIconFromTheProgramsIconFile) {
  const fs::path icon = fs::path(PELORIN_SOURCE_DIR) / "desktop" / "pelorin_icon64.ico";
  TkPhoto photo = set_window_icon(tk, icon);
  EXPECT_EQ(photo.width(), 64);
  EXPECT_EQ(photo.height(), 64);
  EXPECT_THROW(set_window_icon(tk, "no_such_icon.ico"), std::runtime_error);
}

// A minimal .ico: a header and one directory entry per (side, payload).
std::vector<std::uint8_t> make_ico(const std::vector<std::pair<int, std::vector<std::uint8_t>>>& images) {
  std::vector<std::uint8_t> out = {0, 0, 1, 0, static_cast<std::uint8_t>(images.size()), 0};
  // Payloads start after the 6-byte header and 16 bytes per entry. Three images of 9 bytes each
  // land at 54, 63 and 72.
  std::size_t offset = 6 + 16 * images.size();
  for (const auto& [side, payload] : images) {
    const std::uint32_t size = static_cast<std::uint32_t>(payload.size());
    const std::uint32_t at = static_cast<std::uint32_t>(offset);
    // A side of 256 does not fit a byte and is stored as 0. Size and offset are written low byte
    // first.
    const std::uint8_t entry[16] = {static_cast<std::uint8_t>(side == 256 ? 0 : side),
                                    static_cast<std::uint8_t>(side == 256 ? 0 : side), 0, 0, 1, 0, 32, 0,
                                    static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
                                    static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24),
                                    static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8),
                                    static_cast<std::uint8_t>(at >> 16), static_cast<std::uint8_t>(at >> 24)};
    out.insert(out.end(), std::begin(entry), std::end(entry));
    offset += payload.size();
  }
  // Payloads must follow in directory order, or the offsets computed above would point at the
  // wrong image.
  for (const auto& image : images) out.insert(out.end(), image.second.begin(), image.second.end());
  return out;
}

TEST(IconFileTest, PicksThe64PixelPngAndRefusesBrokenFiles) {
  const std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The extra byte after the PNG signature makes each payload distinct, so the result shows which
  // entry was picked.
  auto tagged = [&png](std::uint8_t tag) {
    std::vector<std::uint8_t> p = png;
    p.push_back(tag);
    return p;
  };
  const std::vector<std::uint8_t> bmp(40, 0);
  // The 64-pixel image wins over both the smaller and the larger one, wherever it stands between
  // them.
  EXPECT_EQ(png_image_of_icon(make_ico({{32, tagged(1)}, {64, tagged(2)}, {256, tagged(3)}}), "i"),
            tagged(2));
  // With no 64-pixel entry, the 128-pixel PNG is taken over the 32-pixel one.
  EXPECT_EQ(png_image_of_icon(make_ico({{32, tagged(1)}, {48, bmp}, {128, tagged(3)}}), "i"),
            tagged(3));

  struct Bad {
    const char* why;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> cut = make_ico({{64, tagged(2)}});
  // The file shrinks from 31 to 28 bytes, so its entry still claims 9 bytes at offset 22 where
  // only 6 remain.
  cut.resize(cut.size() - 3);
  std::vector<std::uint8_t> png_file = png;
  // Padded beyond the 22 bytes of a header and one entry, so being too short for those cannot be
  // the reason for refusal.
  png_file.resize(40, 0);
  const Bad bad[] = {
      {"empty", {}},
      {"a PNG, not an icon", png_file},
      {"no image", make_ico({})},
      {"image cut off", cut},
      {"only a bitmap image", make_ico({{64, bmp}})},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.why);
    try {
      png_image_of_icon(b.bytes, "pelorin_icon64.ico");
      // Records the failure without leaving the loop, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      // Searching backwards from position 0 can match only at the start, so this requires the
      // message to begin with the given file name.
      EXPECT_EQ(std::string(e.what()).rfind("pelorin_icon64.ico: ", 0), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace pelorin
