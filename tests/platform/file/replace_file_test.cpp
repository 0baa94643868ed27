/*
 * Exercises replacing a file's content as a whole, either from a string or through a writer
 * callback that receives a FILE*. Each test works in its own scratch folder, reads the result back
 * from disk and, where leftovers matter, counts the folder's entries. Together they require that a
 * failed write leaves the old content intact, that permission bits and symbolic links survive, and
 * that unwritable targets are refused with std::runtime_error.
 */
#include "platform/file/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace pelorin {
namespace {

namespace fs = std::filesystem;

class ReplaceFileTest : public ::testing::Test {
 protected:
  // The process id and test name keep parallel runs apart; the folder is emptied first in case an
  // earlier process with the same id left one behind.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("pelorin_replace_file_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // A test may have made the folder read-only, and its entries can't be removed until the
    // owner's write permission is back.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  // Counts hidden files too, so a leftover temporary shows up whatever its name.
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
};

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(ReplaceFileTest, WritesANewFileAndReplacesAnOldOne) {
  const fs::path path = dir_ / "a.txt";
  replace_file_contents(path, "first");
  EXPECT_EQ(read_text(path), "first");
  replace_file_contents(path, "second, longer");
  EXPECT_EQ(read_text(path), "second, longer");
  replace_file_contents(path, "");
  EXPECT_EQ(read_text(path), "");
  // Three replacements must leave one entry, with no temporary beside it.
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFileTest, AFailingWriterLeavesTheOldFileAndNoTemporary) {
  const fs::path path = dir_ / "keep.txt";
  replace_file_contents(path, "precious");
  EXPECT_THROW(replace_file(path,
                            [](std::FILE* f) {
                              // Part of the output is written before the throw, so the old text
                              // survives only if the writer never works on the target itself.
                              std::fputs("half a fi", f);
                              throw std::runtime_error("encoder failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(read_text(path), "precious");
  EXPECT_EQ(entries(), 1u);
  // A failure before any old file existed leaves nothing at all.
  EXPECT_THROW(replace_file(dir_ / "new.txt",
                            [](std::FILE*) { throw std::runtime_error("encoder failed"); }),
               std::runtime_error);
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFileTest, KeepsThePermissionBitsOfTheOldFile) {
  const fs::path path = dir_ / "mode.txt";
  replace_file_contents(path, "x");
  ::chmod(path.c_str(), 0640);
  replace_file_contents(path, "y");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ReplaceFileTest, ReplacesASymbolicLinksDestination) {
  fs::create_directories(dir_ / "real");
  const fs::path destination = dir_ / "real" / "target.txt";
  replace_file_contents(destination, "old");
  const fs::path link = dir_ / "link.txt";
  // The relative target is resolved from the link's own folder, not from the working directory, so
  // the replacement must resolve it the same way.
  fs::create_symlink(fs::path("real") / "target.txt", link);
  replace_file_contents(link, "new");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_text(destination), "new");
  // A dangling link gets its destination made.
  const fs::path dangling = dir_ / "dangling.txt";
  fs::create_symlink(fs::path("real") / "later.txt", dangling);
  replace_file_contents(dangling, "made");
  EXPECT_EQ(read_text(dir_ / "real" / "later.txt"), "made");
}

TEST_F(ReplaceFileTest, WritesInPlaceWhereTheFolderTakesNoNewFile) {
  // Root could still create files in a 0555 folder, so the in-place path would not be forced.
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores the folder's permissions";
  const fs::path path = dir_ / "inplace.txt";
  replace_file_contents(path, "old");
  ::chmod(dir_.c_str(), 0555);
  replace_file_contents(path, "new content");
  EXPECT_EQ(read_text(path), "new content");
  // A failing writer still leaves the file as it was: the content is made first.
  EXPECT_THROW(replace_file(path, [](std::FILE*) { throw std::runtime_error("no"); }),
               std::runtime_error);
  EXPECT_EQ(read_text(path), "new content");
}

// The folder is writable here, so renaming a new file over the old one would succeed despite mode
// 0444; the refusal has to come from the target's own permissions.
TEST_F(ReplaceFileTest, RefusesAFileThatMayNotBeWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  const fs::path path = dir_ / "readonly.txt";
  replace_file_contents(path, "keep");
  ::chmod(path.c_str(), 0444);
  EXPECT_THROW(replace_file_contents(path, "lost"), std::runtime_error);
  EXPECT_EQ(read_text(path), "keep");
}

// The parent folder of a new file is not created on demand.
TEST_F(ReplaceFileTest, RefusesAFolderAndAMissingFolder) {
  EXPECT_THROW(replace_file_contents(dir_, "x"), std::runtime_error);
  EXPECT_THROW(replace_file_contents(dir_ / "no" / "such.txt", "x"), std::runtime_error);
}

}  // namespace
}  // namespace pelorin
