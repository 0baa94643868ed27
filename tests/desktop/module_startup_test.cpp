#include "desktop/module_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "desktop/config_file.h"
#include "engine/debug_switch.h"
#include "test_support.h"

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

// The debug switch is read where run_module_startup() runs: in the test
// binary's own folder, which it makes the working directory.
// Works in a private folder: every other test process of the run reads the
// program directory's "config.json" while it starts.
class DebugSwitchTest : public testing::Test {
 protected:
  void TearDown() override { run_module_startup(); }

  testing_support::TempDir dir_{"debug"};
  testing_support::WorkingDirectory working_directory_{dir_.path()};
};

TEST_F(DebugSwitchTest, ReadsTheDebugMemberAsATruthValue) {
  const struct {
    const char* file;  // nullptr: no config.json
    const char* value;
    bool on;
  } cases[] = {
      {nullptr, "false", false},
      {"{}", "false", false},
      {R"({"debug": true})", "true", true},
      {R"({"debug": "false"})", "\"false\"", true},
      {R"({"debug": 0})", "0", false},
      {R"({"debug": null})", "null", false},
  };
  for (const auto& c : cases) {
    fs::remove_all(CONFIG_PATH);
    if (c.file != nullptr) std::ofstream(std::string(CONFIG_PATH)) << c.file;
    load_debug_switch();
    EXPECT_EQ(module_debug_value(), ordered_json::parse(c.value)) << c.value;
    EXPECT_EQ(engine_debug(), c.on) << c.value;
  }
}

TEST_F(DebugSwitchTest, UnusableConfigurationEndsStartUp) {
  for (const char* bytes : {"\xEF\xBB\xBF{}", "[true]", "{\"debug\": tr", "\"text\""}) {
    std::ofstream(std::string(CONFIG_PATH), std::ios::binary) << bytes;
    EXPECT_THROW(load_debug_switch(), std::runtime_error) << bytes;
  }
}

}  // namespace
}  // namespace pelorin
