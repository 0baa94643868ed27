#include "desktop/config_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "desktop/json_dialect.h"
#include "test_support.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// A fresh folder for each test, removed afterwards.
class ConfigFileTest : public testing::Test {
 protected:
  void write(const std::string& bytes) { dir_.write("config.json", bytes); }
  std::string read() const { return dir_.read("config.json"); }

  testing_support::TempDir dir_{"config"};
  const fs::path path_ = dir_.path() / "config.json";
};

TEST_F(ConfigFileTest, MissingFileIsAnEmptyRecordAndCreatesNothing) {
  const ordered_json config = load_config(path_);
  EXPECT_TRUE(config.is_object());
  EXPECT_TRUE(config.empty());
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(ConfigFileTest, RoundTripKeepsOrderKindsAndCharactersByteForByte) {
  // Unknown members in no particular order, non-ASCII text, whole doubles,
  // nested containers: all written back exactly as they stood.
  const std::string file =
      "{\n"
      "  \"zeta\": \"地球儀 ✓\",\n"
      "  \"strength\": 1.0,\n"
      "  \"gores\": 12,\n"
      "  \"alpha\": {\n"
      "    \"list\": [\n"
      "      1,\n"
      "      2.5,\n"
      "      null\n"
      "    ],\n"
      "    \"empty_list\": [],\n"
      "    \"empty_object\": {}\n"
      "  },\n"
      "  \"quote\": \"a\\\"b\\\\c\\n\\u0001\",\n"
      "  \"debug\": false,\n"
      "  \"bg_color\": \"black\"\n"
      "}";
  write(file);
  ordered_json config = load_config(path_);
  // 1.0 and 12 must keep different kinds, or the save would write 1.0 back as 1.
  EXPECT_TRUE(config["strength"].is_number_float());
  EXPECT_TRUE(config["gores"].is_number_integer());
  save_config(config, path_);
  // Comparing the whole text also fixes the two-space indent, the one-line empty containers and
  // the missing line break at the end.
  EXPECT_EQ(read(), file);

  // A changed member stays in place; an added one comes last.
  config["bg_color"] = "white";
  config["language"] = "en";
  save_config(config, path_);
  // Loaded again from disk, so the order checked is the one in the file and not just the one in
  // memory.
  const ordered_json again = load_config(path_);
  std::string keys;
  for (const auto& [key, value] : again.items()) keys += key + " ";
  EXPECT_EQ(keys, "zeta strength gores alpha quote debug bg_color language ");
  EXPECT_EQ(again["bg_color"], "white");
}

TEST_F(ConfigFileTest, IntegersBeyond64BitsAreWrittenBackAsRead) {
  const std::string files[] = {
      "{\n  \"serial\": 99999999999999999999\n}",
      "{\n  \"serial\": 12345678901234567890123\n}",
      "{\n  \"serial\": -9223372036854775809\n}",
      // The ends of nlohmann's own kinds, and stand-ins among nulls and NaNs
      // (each null must get back what stood there).
      "[\n  18446744073709551615,\n  -9223372036854775808,\n  null,\n  18446744073709551616,\n"
      "  NaN,\n  null,\n  {\n    \"a\": [\n      -99999999999999999999999999999999\n    ]\n  }\n]",
  };
  for (const std::string& file : files) {
    write(file);
    save_config(load_config(path_), path_);
    EXPECT_EQ(read(), file);
  }
  const ordered_json kinds = parse_json_text("[18446744073709551615, 18446744073709551616]");
  EXPECT_TRUE(kinds[0].is_number_unsigned()) << "nlohmann's kinds stay where they suffice";
  EXPECT_EQ(big_integer_digits(kinds[1]), "18446744073709551616");
  EXPECT_EQ(big_integer_digits(parse_json_text("1e20")), std::nullopt) << "a double stays one";
}

// Empty containers take no inner line break, and the saved file holds exactly the formatter's text
// with nothing added.
TEST_F(ConfigFileTest, WriterLayout) {
  EXPECT_EQ(format_json_file(ordered_json::object()), "{}");
  EXPECT_EQ(format_json_file(ordered_json{{"bg_color", "white"}}), "{\n  \"bg_color\": \"white\"\n}");
  EXPECT_EQ(format_json_file(ordered_json::array()), "[]");
  save_config(ordered_json::object(), path_);
  EXPECT_EQ(read(), "{}");
}

// `levels` nested lists: "[[]]" for 2.
std::string nested_lists(int levels) {
  return std::string(static_cast<std::size_t>(levels), '[') +
         std::string(static_cast<std::size_t>(levels), ']');
}

TEST_F(ConfigFileTest, NestingBeyondTheLimitIsRefusedWhileReading) {
  const std::string too_deep = path_.string() + ": nested more than 1000 levels deep";
  const struct {
    const char* what;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"1000 levels", "{\"deep\": " + nested_lists(999) + "}", true},
      {"1001 levels", "{\"deep\": " + nested_lists(1000) + "}", false},
      {"objects count too", std::string(1000, '[') + "{}" + std::string(1000, ']'), false},
      {"100000 levels", "{\"deep\": " + nested_lists(99999) + "}", false},
      // Brackets in texts are no nesting, and closed levels count no more.
      {"brackets in a text", "[\"\\\"" + std::string(2000, '[') + "\"]", true},
      {"two deep members", "[" + nested_lists(999) + ", " + nested_lists(999) + "]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write(c.bytes);
    if (c.loads) {
      const ordered_json config = load_config(path_);
      save_config(config, path_);  // the writer copes with the deepest that loads
      EXPECT_EQ(load_config(path_), config);
    } else {
      try {
        load_config(path_);
        ADD_FAILURE() << "accepted";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), too_deep);
      }
    }
  }
}

TEST_F(ConfigFileTest, RefusedFiles) {
  const struct {
    const char* name;
    std::string bytes;
    const char* message_part;
  } cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{\"language\": \"en\"}", "byte-order mark"},
      {"cut off", "{\"language\": \"e", "parse error"},
      {"not UTF-8", "{\"language\": \"\xFF\"}", "parse error"},
      {"two values", "{} {}", "parse error"},
      {"empty", "", "parse error"},
  };
  // Each case overwrites the same file. The JSON library's own exceptions do not derive from
  // std::runtime_error, so load_config() has to turn parse errors into one, or the exception
  // escapes the catch and fails the test.
  for (const auto& c : cases) {
    write(c.bytes);
    try {
      load_config(path_);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      // The message must name the file as well as the reason, so that a user can tell which file
      // to mend.
      EXPECT_NE(what.find("config.json"), std::string::npos) << c.name << ": " << what;
      EXPECT_NE(what.find(c.message_part), std::string::npos) << c.name << ": " << what;
    }
  }
  // A list is JSON and comes back as it is; the callers refuse it.
  write("[1, 2]");
  EXPECT_TRUE(load_config(path_).is_array());
  // A folder in its place is present but unreadable.
  fs::remove(path_);
  fs::create_directory(path_);
  // A folder must not pass for a missing file, which would quietly give an empty record.
  EXPECT_THROW(load_config(path_), std::runtime_error);
}

TEST_F(ConfigFileTest, FailedWriteIsRaised) {
  fs::create_directory(path_);  // nothing can be written where a folder stands
  EXPECT_THROW(save_config(ordered_json{{"bg_color", "white"}}, path_), std::runtime_error);
}

TEST(TruthValueTest, OnlyEmptyAndZeroValuesAreOff) {
  const struct {
    const char* json;
    bool on;
  } cases[] = {
      {"false", false}, {"null", false}, {"0", false},   {"0.0", false}, {"-0.0", false},
      {"\"\"", false},  {"[]", false},   {"{}", false},  {"true", true}, {"1", true},
      {"-1", true},     {"0.5", true},   {"\"false\"", true}, {"\"0\"", true}, {"[0]", true},
      {"{\"a\": null}", true}, {"18446744073709551615", true}, {"99999999999999999999", true},
      {"-99999999999999999999", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_truthy(parse_json_text(c.json)), c.on) << c.json;
}

TEST(DefaultsTest, SixteenEntriesInOrderWithTheirKinds) {
  std::string keys;
  for (const auto& [key, value] : DEFAULTS.items()) keys += key + " ";
  EXPECT_EQ(keys,
            "gores curve_mode invert strength bias frequency bezier_p1 bezier_p2 flat_center "
            "slope_width f_top f_bottom min_row_width preview_max_width preview_max_height "
            "language ");
  // Compared as text because the library treats 1 and 1.0 as equal; the text shows whether a
  // default is a whole number or a double. Changing a default or its position means changing this
  // test too.
  EXPECT_EQ(format_json_file(DEFAULTS),
            "{\n  \"gores\": 12,\n  \"curve_mode\": \"cos\",\n  \"invert\": false,\n"
            "  \"strength\": 1.0,\n  \"bias\": 0.0,\n  \"frequency\": 1.0,\n"
            "  \"bezier_p1\": 0.3,\n  \"bezier_p2\": 0.7,\n  \"flat_center\": 0.5,\n"
            "  \"slope_width\": 0.3,\n  \"f_top\": 1.0,\n  \"f_bottom\": 1.0,\n"
            "  \"min_row_width\": 2,\n  \"preview_max_width\": 960,\n"
            "  \"preview_max_height\": 480,\n  \"language\": \"ja\"\n}");
}

// A member that is present wins even when it is null or of the wrong kind: "gores" gives null, not
// 12, and "strength" gives "abc". Callers therefore have to check what they get.
TEST(GetParamTest, RecordFirstThenDefaultsAndOnlyKnownKeys) {
  const ordered_json config = ordered_json::parse(
      R"({"gores": null, "language": "en", "strength": "abc", "bg_color": "red"})");
  const struct {
    const char* key;
    const char* expected;
  } cases[] = {
      {"gores", "null"},         {"language", "\"en\""}, {"strength", "\"abc\""},
      {"curve_mode", "\"cos\""}, {"f_top", "1.0"},      {"preview_max_width", "960"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(get_param(config, c.key), ordered_json::parse(c.expected)) << c.key;
  }
  EXPECT_EQ(get_param(ordered_json::object(), "gores"), 12);
  // Equality alone would accept a whole 1 here, so the kind is checked separately.
  EXPECT_TRUE(get_param(ordered_json::object(), "f_top").is_number_float());
  // The record does hold "bg_color", but a key without a default is refused all the same.
  EXPECT_THROW(get_param(config, "bg_color"), std::out_of_range);
  EXPECT_THROW(get_param(ordered_json::object(), "debug"), std::out_of_range);
}

}  // namespace
}  // namespace pelorin
