// The menu bar, the background colour and the About box.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace pelorin {
namespace {

using testing_support::AppTest;

using MenusTest = AppTest;

// One menu entry as Tk reports it: "kind|label|command" (cascades: the menu).
std::vector<std::string> entries(TkInterp& tk, const std::string& menu) {
  std::vector<std::string> out;
  // For a menu without entries Tk answers "none" here, which std::stoi would reject with an
  // exception.
  const std::string last = tk.call({menu, "index", "end"});
  if (last == "none") return out;
  for (int i = 0; i <= std::stoi(last); ++i) {
    const std::string kind = tk.call({menu, "type", i});
    std::string line = kind;
    auto add = [&](const char* option) {
      line.append("|").append(tk.call({menu, "entrycget", i, option}));
    };
    // Separators and the tear-off entry fall through with just their kind, since they have no
    // label to read.
    if (kind == "command" || kind == "radiobutton") {
      add("-label");
      add("-command");
    } else if (kind == "cascade") {
      add("-label");
      add("-menu");
    }
    // A radio entry also gets its variable and value, so one line looks like
    // "radiobutton|Red|command|variable=red".
    if (kind == "radiobutton") {
      add("-variable");
      line.append("=").append(tk.call({menu, "entrycget", i, "-value"}));
    }
    out.push_back(line);
  }
  return out;
}

// Joins its parts; GCC 12 warns falsely about "literal" + std::string.
std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}

// Counts the widget at the given path and everything below it by calling itself for each child. A
// window with two childless widgets gives 3.
int widget_count(TkInterp& tk, const std::string& path = ".") {
  int count = 1;
  const TclObj children = tk.call_obj({"winfo", "children", path});
  const int n = std::stoi(tk.call({"llength", children}));
  for (int i = 0; i < n; ++i) count += widget_count(tk, tk.call({"lindex", children, i}));
  return count;
}

TEST_F(MenusTest, MenuBarIsLaidOutWithItsEntriesAndCommands) {
  // English fixes the labels that the expected lists below spell out.
  dir.write("config.json", R"({"language": "en"})");
  GoreApp& a = make_app();
  TkInterp& tk = a.tk();
  EXPECT_EQ(tk.cget(".", "-menu"), a.menubar);
  // Without a tear-off entry these menus count their own entries from 0. The menu bar keeps its
  // one, which is why its list below starts with "tearoff".
  for (const std::string* menu : {&a.file_menu, &a.settings_menu, &a.language_submenu,
                                  &a.bg_color_submenu, &a.help_menu}) {
    EXPECT_EQ(tk.cget(*menu, "-tearoff"), "0") << *menu;
  }
  EXPECT_EQ(entries(tk, a.menubar),
            (std::vector<std::string>{"tearoff", cat({"cascade|File|", a.file_menu}),
                                      cat({"cascade|Settings|", a.settings_menu}),
                                      cat({"cascade|More|", a.help_menu})}));
  EXPECT_EQ(entries(tk, a.file_menu),
            (std::vector<std::string>{"command|Open Image...|pelorin_select_input_file",
                                      "command|Save Gore Image...|pelorin_save_output_image",
                                      "separator",
                                      "command|Load Parameters...|pelorin_load_parameters_from_file",
                                      "command|Save Parameters...|pelorin_save_parameters_to_file",
                                      "separator", "command|Exit|pelorin_on_exit"}));
  EXPECT_EQ(entries(tk, a.settings_menu),
            (std::vector<std::string>{cat({"cascade|Language|", a.language_submenu}),
                                      cat({"cascade|Background Colour|", a.bg_color_submenu}),
                                      "command|Reset Parameters|pelorin_reset_parameters"}));
  // The language code is an argument of the command, so all five entries share one command and
  // differ in the word after it.
  EXPECT_EQ(entries(tk, a.language_submenu),
            (std::vector<std::string>{
                "command|日本語 (Japanese)|pelorin_change_language ja",
                "command|English|pelorin_change_language en",
                "command|Language 3|pelorin_change_language lang3",
                "command|Language 4|pelorin_change_language lang4",
                "command|Language 5|pelorin_change_language lang5"}));
  // Taken from the variable itself, so the test does not depend on how it is named, only on all
  // six entries using it.
  const std::string v = a.bg_color_var.name();
  EXPECT_EQ(entries(tk, a.bg_color_submenu),
            (std::vector<std::string>{
                cat({"radiobutton|Transparent|pelorin_update_bg_color|", v, "=transparent"}),
                cat({"radiobutton|White|pelorin_update_bg_color|", v, "=white"}),
                cat({"radiobutton|Black|pelorin_update_bg_color|", v, "=black"}),
                cat({"radiobutton|Red|pelorin_update_bg_color|", v, "=red"}),
                cat({"radiobutton|Green|pelorin_update_bg_color|", v, "=green"}),
                cat({"radiobutton|Blue|pelorin_update_bg_color|", v, "=blue"})}));
  EXPECT_EQ(entries(tk, a.help_menu),
            (std::vector<std::string>{"command|About Pelorin|pelorin_show_about"}));
}

TEST_F(MenusTest, RebuildsReplaceTheMenusWithoutLeavingWidgetsBehind) {
  GoreApp& a = make_app();
  TkInterp& tk = a.tk();
  // A choice other than the default, to show that it outlives the rebuilds.
  a.bg_color_var.set("red");
  // One rebuild comes before the count, so that the starting number already describes a rebuilt
  // menu bar. A single widget left behind by each of the next hundred would raise the count by
  // 100.
  a.create_menu_bar();
  const int after_one = widget_count(tk);
  const std::string first = a.menubar;
  for (int i = 0; i < 100; ++i) a.create_menu_bar();
  EXPECT_EQ(widget_count(tk), after_one);
  EXPECT_NE(a.menubar, first);
  // The old bar is destroyed, not just detached from the window, and the new one has a different
  // name.
  EXPECT_EQ(tk.call({"winfo", "exists", first}), "0");
  EXPECT_EQ(tk.cget(".", "-menu"), a.menubar);
  EXPECT_EQ(a.bg_color_var.get(), "red");
  EXPECT_EQ(tk.call({a.bg_color_submenu, "entrycget", 3, "-variable"}), a.bg_color_var.name());
}

TEST_F(MenusTest, ChosenColourGoesToTheCanvasAndTheRecordInItsPlace) {
  // The colour stands between other keys, and there is nested data with a whole and a real number,
  // so a change of order or number form in the saved file would be seen.
  dir.write("config.json",
            "{\"zeta\": 1, \"bg_color\": \"white\", \"strength\": 1.0, \"name\": \"地球\", "
            "\"nested\": {\"b\": [1, 2.5]}}");
  GoreApp& a = make_app();
  TkInterp& tk = a.tk();
  // The colour that "transparent" should show on the canvas. It is read from the window because
  // the default depends on Tk.
  const std::string window_bg = tk.cget(".", "-bg");
  struct Case {
    int entry;
    const char* stored;
    std::string canvas;
  };
  // Black is chosen twice: the second choice changes no value but must still write the file.
  const Case cases[] = {{2, "black", "black"}, {2, "black", "black"},
                        {0, "transparent", window_bg}, {5, "blue", "blue"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // With the file gone, the text read below can only come from this choice, and the other keys
    // in it from the record in memory.
    std::filesystem::remove(dir.path() / "config.json");
    tk.call({a.bg_color_submenu, "invoke", c.entry});
    EXPECT_EQ(a.bg_color_var.get(), c.stored);
    EXPECT_EQ(tk.cget(a.canvas, "-bg"), c.canvas);
    // For the first entry this is the word "transparent", not the window colour that the canvas
    // received.
    EXPECT_EQ(a.config_data["bg_color"], c.stored);
    EXPECT_EQ(dir.read("config.json"),
              std::string("{\n  \"zeta\": 1,\n  \"bg_color\": \"") + c.stored +
                  "\",\n  \"strength\": 1.0,\n  \"name\": \"地球\",\n  \"nested\": {\n"
                  "    \"b\": [\n      1,\n      2.5\n    ]\n  }\n}");
  }
}

TEST_F(MenusTest, TransparentAtStartShowsTheWindowBackgroundAndStaysStored) {
  dir.write("config.json", R"({"bg_color": "transparent"})");
  GoreApp& a = make_app();
  EXPECT_EQ(a.tk().cget(a.canvas, "-bg"), a.tk().cget(".", "-bg"));
  // The stored word is kept and not replaced by the colour it stands for on screen, so the choice
  // survives the next start.
  EXPECT_EQ(dir.read("config.json"), "{\n  \"bg_color\": \"transparent\"\n}");
}

TEST_F(MenusTest, FailedWriteLeavesCanvasAndRecordChangedAndTheWindowGoesOn) {
  GoreApp& a = make_app();
  TkInterp& tk = a.tk();
  std::filesystem::remove(dir.path() / "config.json");
  // A directory under the file's name makes each write fail, while the steps before the write
  // still work.
  std::filesystem::create_directory(dir.path() / "config.json");
  testing::internal::CaptureStderr();
  tk.call({a.bg_color_submenu, "invoke", 3});
  // A second choice after the failure shows that the command can be used again. Entry 4 is green,
  // which is what the canvas and the record must end with.
  tk.call({a.bg_color_submenu, "invoke", 4});
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("config.json"), std::string::npos) << err;
  EXPECT_EQ(tk.cget(a.canvas, "-bg"), "green");
  // The record is changed before the write and is not rolled back, so memory holds green although
  // nothing reached the disk.
  EXPECT_EQ(a.config_data["bg_color"], "green");
  // The window still answers: the About box comes as usual.
  tk.call({a.help_menu, "invoke", 0});
  EXPECT_EQ(dialogs.of("tk_messageBox").size(), 1u);
}

TEST_F(MenusTest, AboutBoxJoinsItsSixTextsWithAnEmptyLineAfterTheAuthor) {
  struct Case {
    const char* what;
    const char* messages;
    const char* about;
    const char* title;
    const char* message;
  };
  // In the first case the fourth text is empty and still takes its line, giving "C", a blank line,
  // then "E". That blank line is separate from the fixed one after "B". In the second case nothing
  // is found, so the title and all six texts appear as their keys.
  const Case cases[] = {
      {"texts", R"({"ja": {"about_app": "Pelorin について"}})",
       R"({"ja": {"about_text": "A", "author_text": "B", "lic_text1": "C", "lic_text2": "",
                  "lic_text3": "E", "lic_text4": "F"}})",
       "Pelorin について", "A\nB\n\nC\n\nE\nF"},
      {"empty tables", "{}", "{}", "about_app",
       "about_text\nauthor_text\n\nlic_text1\nlic_text2\nlic_text3\nlic_text4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("Language/messages.json", c.messages);
    dir.write("Language/about.json", c.about);
    // A window of its own for each case, because the tables are read when it is built. It ends
    // with the pass.
    GoreApp a;
    // Leaves out anything shown while the window was being built, so the one box counted below is
    // the About box.
    dialogs.calls.clear();
    a.tk().call({a.help_menu, "invoke", 0});
    const auto boxes = dialogs.of("tk_messageBox");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].option("-icon"), "info");
    EXPECT_EQ(boxes[0].option("-type"), "ok");
    // The title comes from messages.json, while the six texts of the message come from about.json.
    EXPECT_EQ(boxes[0].option("-title"), c.title);
    EXPECT_EQ(boxes[0].option("-message"), c.message);
  }
}

}  // namespace
}  // namespace pelorin
