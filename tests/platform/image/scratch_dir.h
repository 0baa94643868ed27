// A test fixture with a fresh folder of its own (tests/folders.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "tests/folders.h"

namespace pelorin::testing_support {

class ScratchDirTest : public ::testing::Test {
 protected:
  // `bytes` as the file `name` in the folder; its path.
  std::filesystem::path write(const std::string& name, std::string_view bytes) const {
    return folder_.write(name, bytes);
  }

  TempDir folder_{"image"};
  const std::filesystem::path& dir_ = folder_.path();
};

}  // namespace pelorin::testing_support
