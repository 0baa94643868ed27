// Building the main window: the start-up values, the state after
// construction and the configuration written on the way.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_fixture.h"
#include "desktop/config_file.h"

namespace pelorin {
namespace {

using testing_support::AppTest;

using MainWindowTest = AppTest;

TEST_F(MainWindowTest, WithoutConfigFileTheDefaultsStandAndOnlyTheColourIsWritten) {
  GoreApp& a = make_app();
  // Just the colour is written. The other defaults, such as 12 gores, live in the window and do
  // not enter the file at start-up.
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
  EXPECT_EQ(a.tk().cget(a.save_message_label, "-fg"), "red");
  // A start without a configuration file is normal and brings up no message.
  EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(MainWindowTest, EnglishOnlyConfigGivesEnglishTextsAndGainsTheColourLast) {
  dir.write("config.json", "{\n  \"language\": \"en\"\n}");
  GoreApp& a = make_app();
  EXPECT_EQ(a.tk().cget(a.label_gores, "-text"), "Gores");
  EXPECT_EQ(a.tk().cget(a.run_button, "-text"), "Preview");
  EXPECT_EQ(a.tk().call({a.menubar, "entrycget", 1, "-label"}), "File");
  // The title at start does not come from the language tables, so it is the same in each language.
  EXPECT_EQ(a.tk().call({"wm", "title", "."}), "Pelorin");
  EXPECT_EQ(a.gores_var.get(), 12);
  EXPECT_EQ(dir.read("config.json"),
            "{\n  \"language\": \"en\",\n  \"bg_color\": \"white\"\n}");
}

TEST_F(MainWindowTest, StartUpValuesAreTakenAsStored) {
  // Mixes good values with wrong types and out-of-range numbers, to show which are corrected at
  // start-up and which pass through untouched.
  dir.write("config.json", R"({"gores": 20, "curve_mode": "frustum", "invert": "yes",
    "strength": 2.5, "bias": "abc", "f_top": 25.0, "bezier_p1": 5.0,
    "min_row_width": 2.5, "preview_max_width": "abc", "bg_color": "black"})");
  GoreApp& a = make_app();
  EXPECT_EQ(a.initial_gores, 20);
  EXPECT_EQ(a.tk().call({a.gores_entry, "get"}), "20");
  EXPECT_EQ(a.mode_var.get(), "frustum");
  // "yes" is one of Tcl's words for true, so the text works as a boolean.
  EXPECT_TRUE(a.invert_var.get());
  EXPECT_EQ(a.strength_var.text(), "2.5");
  // The mode rules do not cover the bias, so text that is no number stays in the control. The same
  // goes for the top width of 25.0, above its spinbox's limit.
  EXPECT_EQ(a.bias_var.text(), "abc");
  EXPECT_EQ(a.f_top_var.text(), "25.0");
  EXPECT_EQ(a.initial_p1, 5.0) << "the start-up value is kept as read";
  EXPECT_EQ(a.p1_var.text(), "0.3") << "while the mode rules correct the control";
  EXPECT_EQ(a.min_row_width, 2.5);
  // Kept as the JSON text it was, with no conversion to a number at this stage.
  EXPECT_EQ(a.preview_max_width, "abc");
  EXPECT_EQ(a.initial_bg_color, "black");
  EXPECT_EQ(a.tk().cget(a.canvas, "-bg"), "black");
  // The file has no "language", so the default answers.
  EXPECT_EQ(a.get_param("language"), "ja");
}

TEST_F(MainWindowTest, IntegersBeyond64BitsAreStartUpValuesAndAreWrittenBackAsRead) {
  const std::string file =
      "{\n  \"serial\": 99999999999999999999,\n  \"gores\": 12345678901234567890123,\n"
      "  \"invert\": -9223372036854775809,\n  \"language\": 99999999999999999999,\n"
      "  \"bg_color\": \"white\"\n}";
  dir.write("config.json", file);
  GoreApp& a = make_app();
  EXPECT_EQ(dir.read("config.json"), file) << "written at the start, every member as it was";
  EXPECT_EQ(a.tk().call({a.gores_entry, "get"}), "12345678901234567890123");
  EXPECT_TRUE(a.invert_var.get()) << "an integer that is not zero";
  EXPECT_EQ(a.current_lang, "99999999999999999999");
}

TEST_F(MainWindowTest, ConfigurationNestedToTheLimitStartsAndIsWrittenBack) {
  const std::string file =
      R"({"deep": )" + std::string(999, '[') + std::string(999, ']') + R"(, "bg_color": "white"})";
  dir.write("config.json", file);
  make_app();
  EXPECT_EQ(load_config(dir.path() / "config.json"), GoreApp::Json::parse(file));
}

TEST_F(MainWindowTest, TextsFromFilesAndTheUserAreShownLiterallyAndNeverRun) {
  // If any of these ran as Tcl, the test process would end with status 3.
  const std::string nasty = "a[exit 3]$env(HOME){.png";
  // The same text enters by three ways: as a widget label here, as a menu label, and as the value
  // of the mode variable. Its brace has no partner, so it would also break a command put together
  // as one string.
  dir.write("Language/labels.json", R"({"ja": {"gores": "a[exit 3]$env(HOME){.png"}})");
  dir.write("Language/menu.json", R"({"ja": {"menu_file": "a[exit 3]$env(HOME){.png"}})");
  dir.write("config.json", R"({"curve_mode": "a[exit 3]$env(HOME){.png"})");
  GoreApp& a = make_app();
  EXPECT_EQ(a.tk().cget(a.label_gores, "-text"), nasty);
  EXPECT_EQ(a.tk().call({a.menubar, "entrycget", 1, "-label"}), nasty);
  EXPECT_EQ(a.mode_var.get(), nasty);
  EXPECT_EQ(a.tk().call({GoreApp::kModeComboPath, "get"}), nasty);
  a.tk().call({"wm", "title", ".", "Pelorin - " + nasty});
  // The mode rules handle the mode text as well, and settle() gives any delayed work the chance to
  // run before the last check.
  a.on_mode_change();
  settle();
  EXPECT_EQ(a.tk().call({"wm", "title", "."}), "Pelorin - " + nasty);
}

TEST_F(MainWindowTest, EmojiModeTextCrossesIntoTheRecordAsUtf8) {
  // The globe takes four bytes in UTF-8. Text that came back from Tcl with it split into two
  // surrogates would not be valid UTF-8.
  const std::string mode = "cos \xF0\x9F\x8C\x8D";  // an Earth globe, outside the BMP
  dir.write("config.json", "{\"curve_mode\": \"" + mode + "\", \"note\": \"\xE5\x9C\xB0\xE7\x90\x83\"}");
  GoreApp& a = make_app();
  EXPECT_EQ(a.mode_var.get(), mode);
  // The added "!" makes this a new text that has passed through the widget, not the one read from
  // the file.
  a.tk().call({GoreApp::kModeComboPath, "set", mode + "!"});
  EXPECT_EQ(a.mode_var.get(), mode + "!");
  EXPECT_EQ(GoreApp::Json(a.mode_var.get()).dump(), "\"" + mode + "!\"")
      << "a valid UTF-8 text for the JSON writer";
  EXPECT_EQ(dir.read("config.json"), "{\n  \"curve_mode\": \"" + mode +
                                         "\",\n  \"note\": \"\xE5\x9C\xB0\xE7\x90\x83\",\n"
                                         "  \"bg_color\": \"white\"\n}");
}

TEST_F(MainWindowTest, MissingLanguageFolderShowsFiveBoxesInOrderAndKeys) {
  std::filesystem::remove_all(dir.path() / "Language");
  GoreApp& a = make_app();
  const auto boxes = dialogs.of("tk_messageBox");
  ASSERT_EQ(boxes.size(), 5u);
  // The order in which the tables are loaded, and so the order of the boxes. A missing file does
  // not stop the ones after it.
  const char* files[] = {"menu.json", "labels.json", "messages.json", "window.json", "about.json"};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(boxes[i].option("-title"), "Translation Load Error");
    EXPECT_EQ(boxes[i].option("-icon"), "error");
    // A search from the end limited to position 0 gives 0 just when the message starts with this
    // text. What follows the file name is the error's own wording and is left open.
    EXPECT_EQ(boxes[i].option("-message").rfind(
                  std::string("翻訳の読み込みエラー(Translation Load Error)\n") + files[i] + "\n", 0),
              0u)
        << boxes[i].option("-message");
  }
  EXPECT_EQ(a.tk().cget(a.label_gores, "-text"), "gores");
  // The two spaces after the check button's text are added even when the text is a bare key.
  EXPECT_EQ(a.tk().cget(a.invert_check, "-text"), "invert_curve  ");
  EXPECT_EQ(a.tk().call({a.file_menu, "entrycget", 0, "-label"}), "open_image");
  EXPECT_EQ(a.tk().call({"wm", "title", "."}), "Pelorin");
}

TEST_F(MainWindowTest, BrokenIconOrUnknownColourFailsConstruction) {
  // A null icon means the file is removed, an empty one leaves the good icon in place, and other
  // text replaces its contents.
  struct Case {
    const char* what;
    const char* icon;
    const char* config;
    bool config_rewritten;
  };
  // The last column shows how far construction got. A bad icon, an unknown colour and most bad
  // "invert" values stop it before the configuration is written. A null "invert" fails later, when
  // the file has already gained its colour.
  const Case cases[] = {
      {"no icon file", nullptr, R"({"bg_color": "white", "x": 1})", false},
      {"not an icon", "not an icon", R"({"bg_color": "white", "x": 1})", false},
      {"unknown colour", "", R"({"bg_color": "no such colour"})", false},
      {"invert 1.0", "", R"({"invert": 1.0})", false},
      {"invert list", "", R"({"invert": [true]})", false},
      {"invert number text", "", R"({"invert": "12.7"})", false},
      {"invert null", "", R"({"invert": null})", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::filesystem::path icon = dir.path() / "pelorin_icon64.ico";
    // Read before the icon is spoiled and put back at the end of the pass, so each case starts
    // from a good icon.
    const std::string good_icon = dir.read("pelorin_icon64.ico");
    if (c.icon == nullptr) {
      std::filesystem::remove(icon);
    } else if (*c.icon != '\0') {
      dir.write("pelorin_icon64.ico", c.icon);
    }
    dir.write("config.json", c.config);
    EXPECT_ANY_THROW(GoreApp());
    // The file counts as rewritten when its text differs from what the case put there.
    EXPECT_EQ(dir.read("config.json") != c.config, c.config_rewritten) << dir.read("config.json");
    if (good_icon.size() > 0) dir.write("pelorin_icon64.ico", good_icon);
  }
}

}  // namespace
}  // namespace pelorin
