#include "platform/file/replace_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/folders.h"

extern char** environ;

namespace pelorin {
namespace {

namespace fs = std::filesystem;
using testing_support::file_bytes;

// Set in a process started to do the writing part of a case: the folder of
// the case that started it.
constexpr const char* kWritingPartDir = "PELORIN_REPLACE_FILE_TEST_DIR";
// The writing part's user where the suite runs as root, which ignores the
// folder and file permissions these cases are about.
constexpr uid_t kNobody = 65534;

struct ChildRun {
  int status = -1;  // exit status, or -signal
  std::string output;
};

// Runs the current test alone in a fresh process of this binary (never a fork
// of this one, which may have threads), with `extra` added to its environment.
ChildRun run_this_test_again(const std::vector<std::string>& extra) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = "--gtest_filter=";
  filter += info->test_suite_name();
  filter += ".";
  filter += info->name();
  std::string exe = "/proc/self/exe";
  char* argv[] = {exe.data(), filter.data(), nullptr};
  std::vector<std::string> env_text = extra;
  for (char** e = environ; *e != nullptr; ++e) {
    // The one test runs whatever sharding or report file this run was given.
    if (!std::string_view(*e).starts_with("GTEST_")) env_text.push_back(*e);
  }
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);

  ChildRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    run.output = std::string("cannot start ") + exe + ": " + std::strerror(spawned);
    return run;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
    if (n > 0) {
      run.output.append(buffer, static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      break;
    }
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return run;
}

// Whether a user with no claim on `dir` or its parents may reach it.
bool others_may_enter(const fs::path& dir) {
  for (fs::path p = fs::absolute(dir);; p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return false;
    if (p == p.root_path()) return true;
  }
}

class ReplaceFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* dir = std::getenv(kWritingPartDir)) {
      dir_ = dir;
      writing_part_ = true;
      if (::geteuid() == 0 &&
          (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
           ::setresuid(kNobody, kNobody, kNobody) != 0)) {
        GTEST_SKIP() << "cannot become the user nobody (" << kNobody
                     << "): " << std::strerror(errno);
      }
      return;
    }
    // Under root the writing part runs as nobody, who must reach the folder.
    fs::path base = fs::temp_directory_path();
    if (::geteuid() == 0 && !others_may_enter(base)) base = "/tmp";
    folder_.emplace("replace_file", base);
    dir_ = folder_->path();
  }
  void TearDown() override {
    if (!mounted_.empty()) ::umount2(mounted_.c_str(), MNT_DETACH);
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }

  // True in the process that does a case's writing part: the code under
  // `if (writing_part())` runs there and nowhere else.
  bool writing_part() const { return writing_part_; }

  // Gives `path` to the user of the writing part.
  static void hand_over(const fs::path& path) {
    if (::geteuid() == 0) {
      EXPECT_EQ(::lchown(path.c_str(), kNobody, kNobody), 0) << path << ": " << std::strerror(errno);
    }
  }

  // Runs the case's writing part in a fresh process, as nobody where this one
  // is root. Gives why it cannot run here; a failure in it fails this case.
  std::optional<std::string> run_writing_part() {
    if (::geteuid() == 0 && !others_may_enter(dir_)) {
      return "the user nobody may not enter " + dir_.string();
    }
    const ChildRun run = run_this_test_again({std::string(kWritingPartDir) + "=" + dir_.string()});
    if (run.output.find("[  SKIPPED ] 1 test") != std::string::npos) return run.output;
    if (run.status != 0 || run.output.find("[  PASSED  ] 1 test.") == std::string::npos) {
      ADD_FAILURE() << "the writing part failed (status " << run.status << "):\n" << run.output;
    }
    return std::nullopt;
  }

  std::optional<testing_support::TempDir> folder_;  // none in the writing part
  fs::path dir_;
  fs::path mounted_;  // a filesystem mounted for the case, unmounted after it
  bool writing_part_ = false;
};

// In a writing part: replacing `path` by `content` fails with `err`, in a
// message naming the path, and leaves `old` there byte for byte.
void expect_refused(const fs::path& path, const std::string& content, int err,
                    const std::string& old) {
  try {
    replace_file_contents(path, content);
    ADD_FAILURE() << "a content of " << content.size() << " bytes was written";
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(path.string()), std::string::npos) << what;
    EXPECT_NE(what.find(std::strerror(err)), std::string::npos) << what;
  }
  const std::string now = file_bytes(path);
  EXPECT_TRUE(now == old) << "the old " << old.size() << " bytes are now " << now.size()
                          << " bytes starting \"" << now.substr(0, 8) << "\"";
}

TEST_F(ReplaceFileTest, WritesANewFileAndReplacesAnOldOne) {
  const fs::path path = dir_ / "a.txt";
  replace_file_contents(path, "first");
  EXPECT_EQ(file_bytes(path), "first");
  replace_file_contents(path, "second, longer");
  EXPECT_EQ(file_bytes(path), "second, longer");
  replace_file_contents(path, "");
  EXPECT_EQ(file_bytes(path), "");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFileTest, AFailingWriterLeavesTheOldFileAndNoTemporary) {
  const fs::path path = dir_ / "keep.txt";
  replace_file_contents(path, "precious");
  EXPECT_THROW(replace_file(path,
                            [](std::FILE* f) {
                              std::fputs("half a fi", f);
                              throw std::runtime_error("encoder failed");
                            }),
               std::runtime_error);
  EXPECT_EQ(file_bytes(path), "precious");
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
  fs::create_symlink(fs::path("real") / "target.txt", link);
  replace_file_contents(link, "new");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(file_bytes(destination), "new");
  // A dangling link gets its destination made.
  const fs::path dangling = dir_ / "dangling.txt";
  fs::create_symlink(fs::path("real") / "later.txt", dangling);
  replace_file_contents(dangling, "made");
  EXPECT_EQ(file_bytes(dir_ / "real" / "later.txt"), "made");
}

TEST_F(ReplaceFileTest, WritesInPlaceWhereTheFolderTakesNoNewFile) {
  const fs::path path = dir_ / "inplace.txt";
  if (writing_part()) {
    // Longer, then shorter (the old tail must go), then nothing.
    for (const std::string content : {"a longer new content", "short", ""}) {
      replace_file_contents(path, content);
      EXPECT_EQ(file_bytes(path), content);
    }
    replace_file_contents(path, "new content");
    // A failing writer still leaves the file as it was: the content is made first.
    EXPECT_THROW(replace_file(path, [](std::FILE*) { throw std::runtime_error("no"); }),
                 std::runtime_error);
    EXPECT_EQ(file_bytes(path), "new content");
    return;
  }
  replace_file_contents(path, "old");
  hand_over(path);
  ::chmod(dir_.c_str(), 0555);
  if (const auto skip = run_writing_part()) GTEST_SKIP() << *skip;
  EXPECT_EQ(file_bytes(path), "new content");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(ReplaceFileTest, RefusesAFileThatMayNotBeWritten) {
  const fs::path path = dir_ / "readonly.txt";
  if (writing_part()) {
    EXPECT_THROW(replace_file_contents(path, "lost"), std::runtime_error);
    return;
  }
  replace_file_contents(path, "keep");
  ::chmod(path.c_str(), 0444);
  hand_over(path);
  hand_over(dir_);  // the folder would let a rename replace it
  if (const auto skip = run_writing_part()) GTEST_SKIP() << *skip;
  EXPECT_EQ(file_bytes(path), "keep");
  EXPECT_EQ(entries(), 1u);
}

// An in-place write that cannot grow the file that far must not begin: the
// limit on a process's file size stands in for a full disk wherever the suite
// runs.
TEST_F(ReplaceFileTest, KeepsTheOldFileWhenItMayNotGrowThatLong) {
  const fs::path path = dir_ / "limited.txt";
  const std::string old(1000, 'o');
  if (writing_part()) {
    const rlimit limit{2000, 2000};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0) << std::strerror(errno);
    std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    expect_refused(path, std::string(3000, 'n'), EFBIG, old);
    return;
  }
  replace_file_contents(path, old);
  hand_over(path);
  ::chmod(dir_.c_str(), 0555);
  if (const auto skip = run_writing_part()) GTEST_SKIP() << *skip;
  EXPECT_TRUE(file_bytes(path) == old);
}

// A writable file in a folder that takes no new file, on a filesystem with no
// space left: a longer content is refused whole, a shorter one still fits.
TEST_F(ReplaceFileTest, KeepsTheOldFileWhenTheDiskIsFull) {
  const fs::path mount = dir_ / "full";
  const fs::path path = mount / "old.txt";
  const std::string old(8192, 'o');
  const std::string shorter(4096, 's');
  if (writing_part()) {
    expect_refused(path, std::string(16384, 'n'), ENOSPC, old);
    replace_file_contents(path, shorter);
    return;
  }
  fs::create_directories(mount);
  if (::mount("pelorin_test", mount.c_str(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              "size=64k,mode=0755") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs on " << mount << ": " << std::strerror(errno);
  }
  mounted_ = mount;
  replace_file_contents(path, old);
  hand_over(path);
  {
    std::ofstream filler(mount / "filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
    }
  }
  if (const auto skip = run_writing_part()) GTEST_SKIP() << *skip;
  EXPECT_TRUE(file_bytes(path) == shorter) << file_bytes(path).size() << " bytes";
}

// The parent folder of a new file is not created on demand.
TEST_F(ReplaceFileTest, RefusesAFolderAndAMissingFolder) {
  EXPECT_THROW(replace_file_contents(dir_, "x"), std::runtime_error);
  EXPECT_THROW(replace_file_contents(dir_ / "no" / "such.txt", "x"), std::runtime_error);
}

}  // namespace
}  // namespace pelorin
