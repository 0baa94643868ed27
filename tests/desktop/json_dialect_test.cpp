#include "desktop/json_dialect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

namespace pelorin {
namespace {

using nlohmann::ordered_json;

TEST(JsonIntegerTest, NativeKindsFirstThenTheStandIn) {
  EXPECT_TRUE(json_integer("-9223372036854775808").is_number_integer());
  EXPECT_FALSE(json_integer("9223372036854775807").is_number_unsigned());
  EXPECT_TRUE(json_integer("9223372036854775808").is_number_unsigned());
  EXPECT_EQ(big_integer_digits(json_integer("-9223372036854775809")), "-9223372036854775809");
  for (const char* text : {"", "-", "+1", "01", "1.0", "1e20", " 1"}) {
    EXPECT_THROW(json_integer(text), std::invalid_argument) << text;
  }
}

TEST(JsonTextTest, OneLineAsNlohmannWritesItWithIntegersAsTheirDigits) {
  const ordered_json value = parse_json_text(
      R"({"a": [1, 2.5, 1.0, NaN, "x\"y"], "b": 99999999999999999999, "c": {}, "d": []})");
  EXPECT_EQ(json_text(value),
            R"({"a":[1,2.5,1.0,null,"x\"y"],"b":99999999999999999999,"c":{},"d":[]})");
  const ordered_json plain = ordered_json::parse(R"({"a": [1, -2.5e-7, true, null], "b": "é"})");
  EXPECT_EQ(json_text(plain), plain.dump());
  EXPECT_EQ(json_type_name(value["b"]), "number");
  EXPECT_EQ(json_type_name(value), "object");
}

TEST(FormatDoubleTest, ShortestRoundTripAsPythonWritesIt) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.3, "0.3"},
      {0.01, "0.01"},
      {-1.5, "-1.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {25.0, "25.0"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.2345678901234568e+17, "1.2345678901234568e+17"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {123456.789, "123456.789"},
      {std::numeric_limits<double>::infinity(), "Infinity"},
      {-std::numeric_limits<double>::infinity(), "-Infinity"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_double(c.value), c.text) << c.text;
    if (std::isfinite(c.value)) {
      EXPECT_EQ(std::strtod(format_double(c.value).c_str(), nullptr), c.value) << c.text;
    }
  }
}

TEST(ParseJsonTextTest, NonFiniteNumbersReadBackAsTheWriterWritesThem) {
  const struct {
    const char* text;
    const char* written;  // nullptr: refused
  } cases[] = {
      {R"({"f_top": Infinity, "bias": -Infinity, "strength": NaN})",
       "{\n  \"f_top\": Infinity,\n  \"bias\": -Infinity,\n  \"strength\": NaN\n}"},
      {R"([1e999, -2.5e+309, 1e-999, 1e308])", "[\n  Infinity,\n  -Infinity,\n  0.0,\n  1e+308\n]"},
      // Only the words outside texts count; real nulls stay where they are.
      {R"({"s": "NaN \" Infinity", "n": null, "m": [null, NaN, null, -Infinity]})",
       "{\n  \"s\": \"NaN \\\" Infinity\",\n  \"n\": null,\n  \"m\": [\n    null,\n    NaN,\n"
       "    null,\n    -Infinity\n  ]\n}"},
      {R"({"a": NaN, "a": 1})", "{\n  \"a\": 1\n}"},
      {"{NaN: 1}", nullptr},
      {"[nan]", nullptr},
      {"[+Infinity]", nullptr},
      {"[-NaN]", nullptr},
      {"[Infinity1]", nullptr},
      {"[-.5e999]", nullptr},
      {"[01e999]", nullptr},
  };
  for (const auto& c : cases) {
    if (c.written == nullptr) {
      EXPECT_THROW(parse_json_text(c.text), ordered_json::exception) << c.text;
    } else {
      EXPECT_EQ(format_json_file(parse_json_text(c.text)), c.written) << c.text;
    }
  }
}

}  // namespace
}  // namespace pelorin
