#include "desktop/translation_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh working directory, as the program runs in its own.
class TranslationTableTest : public testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir_.path() / "Language"); }

  void write(const std::string& name, const std::string& bytes) const {
    dir_.write(fs::path("Language") / name, bytes);
  }

  struct Box {
    std::string title, message;
  };
  std::vector<Box> boxes_;
  ShowErrorBox recorder() {
    // The callback holds a pointer to the fixture, so it must not outlive the test. Boxes are kept
    // in the order they are shown.
    return [this](const std::string& title, const std::string& message) {
      boxes_.push_back({title, message});
    };
  }

  testing_support::TempDir dir_{"translation"};
  testing_support::WorkingDirectory working_directory_{dir_.path()};
};

TEST_F(TranslationTableTest, ByteOrderMarkReadsTheSameAsWithout) {
  const std::string body = R"({"ja": {"open_image": "画像を開く"}, "en": {"open_image": "Open"}})";
  write("plain.json", body);
  write("bom.json", "\xEF\xBB\xBF" + body);
  const TranslationTable plain = load_translation_file("plain.json", recorder());
  const TranslationTable bom = load_translation_file("bom.json", recorder());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(plain, bom);
  EXPECT_EQ(translate(bom, "ja", "open_image"), "画像を開く");
}

TEST_F(TranslationTableTest, UnreadableFilesGiveOneBoxEachInOrderAndEmptyTables) {
  // Without the directory each open fails with the same system error, whatever the file name.
  fs::remove_all("Language");
  const std::vector<std::string> names = {"menu.json", "labels.json", "messages.json", "window.json",
                                          "about.json"};
  for (const std::string& name : names) {
    const TranslationTable table = load_translation_file(name, recorder());
    EXPECT_TRUE(table.is_object() && table.empty()) << name;
    EXPECT_EQ(translate(table, "ja", "open_image"), "open_image");
  }
  ASSERT_EQ(boxes_.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(boxes_[i].title, "Translation Load Error");
    const std::string& m = boxes_[i].message;
    // The first two lines are fixed: the bilingual heading, then the file name. The search for a
    // further line break starts behind them, which proves that the reason fills exactly one line.
    const std::string head = "翻訳の読み込みエラー(Translation Load Error)\n" + names[i] + "\n";
    ASSERT_TRUE(m.starts_with(head)) << m;
    EXPECT_NE(m.find("No such file or directory"), std::string::npos) << m;
    EXPECT_EQ(m.find('\n', head.size()), std::string::npos) << "three lines: " << m;
  }
}

TEST_F(TranslationTableTest, MalformedFilesAreReported) {
  // The cases are a text cut off in the middle, a broken UTF-8 sequence, something that is not
  // JSON, and an empty file. In the second, the byte C3 announces a further byte but a quote
  // follows.
  for (const std::string bytes : {"{\"ja\": {", "{\"ja\": {\"k\": \"\xC3\"}}", "not json", ""}) {
    write("bad.json", bytes);
    boxes_.clear();
    EXPECT_TRUE(load_translation_file("bad.json", recorder()).empty()) << bytes;
    ASSERT_EQ(boxes_.size(), 1u) << bytes;
    EXPECT_NE(boxes_[0].message.find("parse error"), std::string::npos) << boxes_[0].message;
  }
}

TEST_F(TranslationTableTest, NestingBeyondTheLimitIsReportedAndTheLimitItselfLoads) {
  // "x" is nested 999 levels below the outer object: 1000 in all.
  auto table_nested = [](int levels) {
    return R"({"ja": {"run": "実行"}, "x": )" + std::string(levels - 1, '[') +
           std::string(levels - 1, ']') + "}";
  };
  write("limit.json", table_nested(1000));
  const TranslationTable limit = load_translation_file("limit.json", recorder());
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(translate(limit, "ja", "run"), "実行");

  for (const int levels : {1001, 100000}) {
    SCOPED_TRACE(levels);
    write("deep.json", table_nested(levels));
    boxes_.clear();
    EXPECT_TRUE(load_translation_file("deep.json", recorder()).empty());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, "Translation Load Error");
    EXPECT_EQ(boxes_[0].message,
              "翻訳の読み込みエラー(Translation Load Error)\ndeep.json\n"
              "Language/deep.json: nested more than 1000 levels deep");
  }
}

TEST(TranslateTest, LookupRule) {
  const TranslationTable table = TranslationTable::parse(R"({
    "ja": {"run": "実行", "empty": "", "number": 5},
    "JA": {"run": "upper"},
    "en": {"run": "Run"},
    "odd": ["run"]
  })");
  // Language codes are matched exactly, so "Ja" finds nothing although "ja" and "JA" exist. A text
  // that is present but empty is returned as it is, while a missing or non-string one gives the
  // key. No other language is tried: "empty" exists in ja, yet en returns the key.
  const struct {
    const char* lang;
    const char* key;
    const char* expected;
  } cases[] = {
      {"ja", "run", "実行"},     {"JA", "run", "upper"},    {"en", "run", "Run"},
      {"en", "empty", "empty"},  {"ja", "empty", ""},       {"ja", "missing", "missing"},
      {"lang3", "run", "run"},   {"Ja", "run", "run"},      {"ja", "number", "number"},
      {"odd", "run", "run"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translate(table, c.lang, c.key), c.expected) << c.lang << " " << c.key;
  }
  // A root that is not an object must behave like an empty table and not raise an error.
  for (const char* shape : {"[]", "\"text\"", "null", "{}"}) {
    EXPECT_EQ(translate(TranslationTable::parse(shape), "ja", "run"), "run") << shape;
  }
}

// The files shipped in Language/: every key in both languages, nothing else.
TEST(ShippedTranslationsTest, EveryKeyInJapaneseAndEnglish) {
  // An empty key list, as for window.json, still demands both languages, each without any text.
  const struct {
    const char* file;
    std::vector<std::string> keys;
  } files[] = {
      {"menu.json",
       {"app_title", "menu_file", "open_image", "save_image", "load_params", "save_params",
        "exit_app", "menu_settings", "menu_language", "lang_ja", "lang_en", "lang_lang3",
        "lang_lang4", "lang_lang5", "background_color", "color_transparent", "color_white",
        "color_black", "color_red", "color_green", "color_blue", "reset", "menu_more",
        "about_app"}},
      {"labels.json",
       {"gores", "strength", "bias", "frequency", "invert_curve", "Top", "Bottom", "curve_type",
        "run", "restore_loaded"}},
      {"messages.json",
       {"error", "info", "about_app", "dpi_error_message", "load_image_error",
        "gores_range_error", "strength_range_error", "bias_range_error", "bezier_range_error",
        "trapezoid_flat_center_error", "trapezoid_slope_width_error", "frustum_param_error_body",
        "conversion_error", "no_output_image", "saving_image_message", "save_success",
        "save_error", "load_params_error", "param_save_success", "param_save_error",
        "exit_confirm_title", "exit_confirm_message"}},
      {"window.json", {}},
      {"about.json",
       {"about_text", "author_text", "lic_text1", "lic_text2", "lic_text3", "lic_text4"}},
  };
  const fs::path language = fs::path(PELORIN_SOURCE_DIR) / "Language";
  for (const auto& f : files) {
    std::ifstream in(language / f.file, std::ios::binary);
    ASSERT_TRUE(in) << f.file;
    const TranslationTable table =
        TranslationTable::parse(std::string(std::istreambuf_iterator<char>(in), {}));
    std::vector<std::string> codes;
    // The codes are expected in file order, ja before en; a table that sorted its keys would give
    // en first.
    for (const auto& [code, texts] : table.items()) codes.push_back(code);
    EXPECT_EQ(codes, (std::vector<std::string>{"ja", "en"})) << f.file;
    for (const char* lang : {"ja", "en"}) {
      const auto& texts = table.at(lang);
      // The equal count, together with the check of each listed key, rules out extra keys in the
      // file.
      EXPECT_EQ(texts.size(), f.keys.size()) << f.file << " " << lang;
      for (const std::string& key : f.keys) {
        // Ends the test on a missing key, before the next statement indexes with it.
        ASSERT_TRUE(texts.contains(key)) << f.file << " " << lang << " " << key;
        EXPECT_TRUE(texts[key].is_string() && !texts[key].get<std::string>().empty())
            << f.file << " " << lang << " " << key;
      }
    }
  }
}

}  // namespace
}  // namespace pelorin
