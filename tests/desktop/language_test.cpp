// Changing the interface language while the window is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "desktop/translation_table.h"

namespace pelorin {
namespace {

using testing_support::AppTest;

// In the order of the language submenu: the code at index i belongs to menu entry i.
const char* const kCodes[] = {"ja", "en", "lang3", "lang4", "lang5"};

// The helpers read through the fixture's app, so make_app() has to be called before any of them.
class LanguageTest : public AppTest {
 protected:
  std::string label(const std::string& menu, int index) {
    return app->tk().call({menu, "entrycget", index, "-label"});
  }
  std::string text(const std::string& widget) { return app->tk().cget(widget, "-text"); }
  std::string title() { return app->tk().call({"wm", "title", "."}); }
  // Chooses entry `index` of the language submenu, as the user would.
  void choose_language(int index) { app->tk().call({app->language_submenu, "invoke", index}); }
};

TEST_F(LanguageTest, ChangingToEnglishRelabelsMenusTitleAndWidgets) {
  // An unknown key comes first and "language" stands in the middle, so the comparison below can
  // show that saving keeps foreign keys and the order.
  dir.write("config.json", R"({"zz": [1], "language": "ja", "strength": 1.0})");
  GoreApp& a = make_app();
  const std::string ja_invert = text(a.invert_check);
  EXPECT_TRUE(ja_invert.ends_with("  ")) << "built with two spaces";
  // A copy, because the change replaces the name held in a.menubar.
  const std::string old_menubar = a.menubar;

  choose_language(1);
  EXPECT_EQ(a.current_lang, "en");
  EXPECT_NE(a.menubar, old_menubar) << "the menu bar is built anew";
  EXPECT_EQ(a.tk().cget(".", "-menu"), a.menubar);
  // "language" is changed in its place. "bg_color" was not in the file, so building the window
  // added it at the end. 1.0 stays a real number and does not become 1.
  EXPECT_EQ(dir.read("config.json"),
            "{\n  \"zz\": [\n    1\n  ],\n  \"language\": \"en\",\n  \"strength\": 1.0,\n"
            "  \"bg_color\": \"white\"\n}");

  // Takes the expected text from the loaded tables, so the checks are about which key belongs to
  // which entry and do not break when a translation is reworded.
  const auto en = [&](const TranslationTable& table, const char* key) {
    return translate(table, "en", key);
  };
  EXPECT_EQ(title(), en(a.menu_translations, "app_title"));
  // Indexes count separators: in the File menu 2 and 5 are skipped, so the entry after 4 is 6.
  const struct {
    const std::string& menu;
    int index;
    const char* key;
  } entries[] = {
      {a.file_menu, 0, "open_image"},       {a.file_menu, 1, "save_image"},
      {a.file_menu, 3, "load_params"},      {a.file_menu, 4, "save_params"},
      {a.file_menu, 6, "exit_app"},         {a.settings_menu, 0, "menu_language"},
      {a.settings_menu, 1, "background_color"}, {a.settings_menu, 2, "reset"},
      {a.language_submenu, 0, "lang_ja"},   {a.language_submenu, 4, "lang_lang5"},
      {a.bg_color_submenu, 5, "color_blue"}, {a.help_menu, 0, "about_app"},
      // The menu bar keeps Tk's tear-off entry at index 0.
      {a.menubar, 1, "menu_file"},          {a.menubar, 3, "menu_more"},
  };
  for (const auto& e : entries) EXPECT_EQ(label(e.menu, e.index), en(a.menu_translations, e.key));

  const struct {
    const std::string& widget;
    const char* key;
  } widgets[] = {
      {a.label_gores, "gores"},         {a.label_curve_type, "curve_type"},
      {a.invert_check, "invert_curve"}, {a.label_strength, "strength"},
      {a.label_bias, "bias"},           {a.label_frequency, "frequency"},
      {a.run_button, "run"},            {a.restore_button, "restore_loaded"},
      {a.f_top_label, "Top"},           {a.f_bottom_label, "Bottom"},
  };
  for (const auto& w : widgets) EXPECT_EQ(text(w.widget), en(a.label_translations, w.key)) << w.key;
  // P1 shows the same text as under Japanese.
  EXPECT_EQ(text(a.p1_label), "P1");
  EXPECT_EQ(text(a.slope_width_label), "Slope Width");
}

TEST_F(LanguageTest, CodesTheMenuTableLacksAreRefusedWithTheirOwnName) {
  // Removed before the window is built, so the menu table has no language at all, not even the
  // current one.
  std::filesystem::remove(dir.path() / "Language" / "menu.json");
  GoreApp& a = make_app();
  ASSERT_EQ(dialogs.of("tk_messageBox").size(), 1u) << "the load error of menu.json";
  const std::string config = dir.read("config.json");
  const std::string menubar = a.menubar;
  // Drops the load error, so that just the refusals are counted below.
  dialogs.calls.clear();

  // All five are refused, "ja" included although it is the current language: the test is whether
  // the menu table has the code.
  for (int i = 0; i < 5; ++i) choose_language(i);
  const auto boxes = dialogs.of("tk_messageBox");
  ASSERT_EQ(boxes.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(boxes[i].option("-icon"), "error");
    EXPECT_EQ(boxes[i].option("-title"), "Language Error");
    EXPECT_EQ(boxes[i].option("-message"), std::string("Language '") + kCodes[i] +
                                               "' is not available.\n\nPlease edit JSON files "
                                               "to add it.");
  }
  // A refusal comes before any change, so the language, the menu bar, the file and the title are
  // all as they were.
  EXPECT_EQ(a.current_lang, "ja");
  EXPECT_EQ(a.menubar, menubar);
  EXPECT_EQ(dir.read("config.json"), config);
  EXPECT_EQ(title(), "Pelorin");
}

TEST_F(LanguageTest, ALanguageOnlyTheMenuTableHasShowsTheLabelKeys) {
  dir.write("Language/menu.json",
            R"({"ja": {}, "lang3": {"open_image": "Ouvrir", "menu_file": "Fichier"}})");
  // The label table knows Japanese alone, while the menu table also has "lang3". The menu table
  // decides whether a language may be chosen, so the change goes through with no labels for it.
  dir.write("Language/labels.json", R"({"ja": {"gores": "ゴア数", "invert_curve": "反転"}})");
  GoreApp& a = make_app();
  EXPECT_EQ(text(a.invert_check), "反転  ");

  choose_language(2);
  EXPECT_EQ(a.current_lang, "lang3");
  EXPECT_EQ(label(a.file_menu, 0), "Ouvrir");
  EXPECT_EQ(label(a.menubar, 1), "Fichier");
  // "lang3" has two menu texts, and for the rest the key itself is shown.
  EXPECT_EQ(label(a.file_menu, 1), "save_image");
  EXPECT_EQ(title(), "app_title");
  // The Japanese label exists in the table but is not borrowed: a missing text gives the key, not
  // another language.
  EXPECT_EQ(text(a.label_gores), "gores");
  EXPECT_EQ(text(a.invert_check), "invert_curve") << "no trailing spaces after a change";
  EXPECT_EQ(text(a.f_top_label), "Top") << "re-labelled while its group is hidden";
  EXPECT_TRUE(dialogs.of("tk_messageBox").empty());
}

TEST_F(LanguageTest, TheTitleChangesOnlyWhileNoImageIsOpen) {
  dir.write("Language/menu.json",
            R"({"ja": {"app_title": "タイトル"}, "en": {"app_title": "Title"}})");
  GoreApp& a = make_app();
  // The window starts with a fixed title, although the table has one for Japanese. The table's
  // title appears with the first language change.
  EXPECT_EQ(title(), "Pelorin");
  a.change_language("en");
  EXPECT_EQ(title(), "Title");

  // An open image is what makes the title belong to the file name. The title itself is set by
  // hand, since no file is really opened.
  a.input_image.emplace(4, 3);
  // Brackets, a dollar sign and a lone brace mean something to Tcl, so the title also shows that
  // the text is passed as one plain word.
  a.tk().call({"wm", "title", ".", "Pelorin - a[exec rm x]$y{.png"});
  a.change_language("ja");
  EXPECT_EQ(title(), "Pelorin - a[exec rm x]$y{.png");
  EXPECT_EQ(a.current_lang, "ja");
}

TEST_F(LanguageTest, ChoosingTheCurrentLanguageRewritesTheFileAndKeepsTheColour) {
  GoreApp& a = make_app();
  // Entry 2 is black. Choosing it puts a value other than the default into the record.
  a.tk().call({a.bg_color_submenu, "invoke", 2});
  ASSERT_EQ(a.bg_color_var.get(), "black");
  // Something else rewrote the file meanwhile; the record in memory wins.
  dir.write("config.json", "{}");
  const std::string menubar = a.menubar;

  choose_language(0);
  // Both keys come from memory, not from the "{}" on disk. The colour was recorded when the window
  // was built, so "language" follows it.
  EXPECT_EQ(dir.read("config.json"), "{\n  \"bg_color\": \"black\",\n  \"language\": \"ja\"\n}");
  EXPECT_NE(a.menubar, menubar);
  EXPECT_EQ(a.bg_color_var.get(), "black");
  EXPECT_EQ(a.tk().cget(a.canvas, "-bg"), "black");
  // The rebuilt radio entries must share the old variable. With a new one the mark on black would
  // be lost.
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(a.tk().call({a.bg_color_submenu, "entrycget", i, "-variable"}), a.bg_color_var.name());
  }
  EXPECT_EQ(a.tk().call({a.bg_color_submenu, "entrycget", 2, "-value"}), "black");
}

TEST_F(LanguageTest, AFailedWriteLeavesTheNewCodeAndTheOldTexts) {
  GoreApp& a = make_app();
  const std::string open_label = label(a.file_menu, 0);
  // A directory with the file's name makes the write fail.
  std::filesystem::remove(dir.path() / "config.json");
  std::filesystem::create_directory(dir.path() / "config.json");
  // Called directly, not through the menu, so that the exception reaches the test instead of being
  // reported by the command.
  EXPECT_THROW(a.change_language("en"), std::exception);
  // Shows the order of the steps: the code and the record are set first, then the file is written,
  // and the texts are changed last. A failed write therefore leaves the new code together with the
  // old labels.
  EXPECT_EQ(a.current_lang, "en");
  EXPECT_EQ(a.config_data["language"], "en");
  EXPECT_EQ(label(a.file_menu, 0), open_label);
}

}  // namespace
}  // namespace pelorin
