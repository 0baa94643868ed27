// The real executable's start-up: the cases that must end with status 1 and
// no window, the program's streams, and a screenshot of the started window.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace pelorin {
namespace {

namespace fs = std::filesystem;

// A copy of the program directory as the build lays it out.
class ProgramCopy : public testing_support::TempDir {
 public:
  ProgramCopy() : TempDir("exe") {
    fs::copy(PELORIN_PROGRAM_DIR, path(), fs::copy_options::recursive);
    fs::remove(path() / "config.json");
  }
};

enum class Streams { kFile, kClosed, kBrokenPipe };

struct ProgramRun {
  int status = -1;  // exit status, or -signal
  std::string err;
};

// Runs the program from another working directory, as a desktop would, and
// waits for it (a safety net kills it after a minute: no window should stay).
ProgramRun run_program(const ProgramCopy& program, const std::vector<std::string>& args,
                Streams streams = Streams::kFile, bool with_display = true) {
  const fs::path err_file = program.path() / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int pipe_fds[2] = {-1, -1};
  switch (streams) {
    case Streams::kFile:
      posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
      break;
    case Streams::kClosed:
      posix_spawn_file_actions_addclose(&actions, 0);
      posix_spawn_file_actions_addclose(&actions, 1);
      posix_spawn_file_actions_addclose(&actions, 2);
      break;
    case Streams::kBrokenPipe:
      if (pipe(pipe_fds) != 0) return {};
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
      posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
      break;
  }
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  const std::string exe = (program.path() / "pelorin").string();
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env_text;
  for (char** e = environ; *e != nullptr; ++e) {
    if (with_display || std::string(*e).rfind("DISPLAY=", 0) != 0) env_text.push_back(*e);
  }
  std::vector<char*> env;
  for (std::string& e : env_text) env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_fds[0] >= 0) {
    close(pipe_fds[0]);  // the reading end goes away: every write meets a broken pipe
    close(pipe_fds[1]);
  }
  if (spawned != 0) return {};
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 600) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  run.err = program.read("stderr.txt");
  return run;
}

TEST(StartupProcessTest, BrokenStartEndsWithStatusOneAndNoWindow) {
  struct Case {
    const char* what;
    const char* config;  // nullptr: none
    bool remove_icon;
    bool config_rewritten;
    const char* err;
  };
  // A valid document nested past the limit ends the start-up through its own
  // error path, the deepest of them too, where a recursive reader would crash.
  auto nested = [](int levels) {
    return "{\"deep\": " + std::string(static_cast<std::size_t>(levels) - 1, '[') +
           std::string(static_cast<std::size_t>(levels) - 1, ']') + "}";
  };
  const std::string deep = nested(1001), deepest = nested(100000);
  const char* too_deep = "Pelorin: config.json: nested more than 1000 levels deep\n";
  const Case cases[] = {
      {"byte-order mark", "\xEF\xBB\xBF{\"bg_color\": \"red\"}", false, false, "config.json"},
      {"1001 levels", deep.c_str(), false, false, too_deep},
      {"100000 levels", deepest.c_str(), false, false, too_deep},
      {"an integer beyond 64 bits", "99999999999999999999", false, false,
       "config.json: holds a JSON number, not an object"},
      {"a list", "[1, 2]", false, false, "config.json"},
      {"cut off", "{\"bg_color\": \"re", false, false, "config.json"},
      {"invert 1.0", "{\"invert\": 1.0}", false, false, "expected boolean value but got 1.0"},
      {"invert null", "{\"invert\": null}", false, true, "expected boolean value but got null"},
      {"no icon", "{\"bg_color\": \"red\"}", true, false, "pelorin_icon64.ico"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramCopy program;
    if (c.config != nullptr) program.write("config.json", c.config);
    if (c.remove_icon) fs::remove(program.path() / "pelorin_icon64.ico");
    const ProgramRun run = run_program(program, {});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    const std::string after = program.read("config.json");
    EXPECT_EQ(after != c.config, c.config_rewritten) << after;
    if (c.config_rewritten) {
      EXPECT_EQ(after, "{\n  \"invert\": null,\n  \"bg_color\": \"white\"\n}");
    }
  }
}

TEST(StartupProcessTest, MissingStreamsAndBrokenPipesDoNotKillTheProcess) {
  for (Streams streams : {Streams::kClosed, Streams::kBrokenPipe}) {
    ProgramCopy program;
    program.write("config.json", "[]");
    const ProgramRun run = run_program(program, {}, streams);
    EXPECT_EQ(run.status, 1) << "ends through its own error path, not a signal";
    EXPECT_FALSE(fs::exists(program.path() / "stderr.txt"));
  }
}

TEST(StartupProcessTest, NoDisplayIsAnErrorButAWorkerNeedsNone) {
  ProgramCopy program;
  const ProgramRun normal = run_program(program, {}, Streams::kFile, false);
  EXPECT_EQ(normal.status, 1);
  EXPECT_NE(normal.err.find("display"), std::string::npos) << normal.err;
  EXPECT_FALSE(fs::exists(program.path() / "config.json"));

  const ProgramRun worker =
      run_program(program, {"--pelorin-pool-worker", "parent=1", "channel=99"}, Streams::kFile,
                  false);
  EXPECT_EQ(worker.status, 1) << "unusable connection data";
  EXPECT_EQ(worker.err.find("display"), std::string::npos) << "no Tk in a worker: " << worker.err;
  EXPECT_FALSE(fs::exists(program.path() / "config.json"));
}

// Leaves build/artefacts/main_window.png: the window as a user first sees it,
// taken on an X server of its own so that no other test's window is in it.
// Then leaves the program as a user would, by keyboard: F10 opens the File
// menu, Up reaches its last entry (exit), Return chooses it, and Return
// answers the question with its default button, yes.
TEST(StartupProcessTest, StartedWindowScreenshotThenConfirmedExitGivesStatusZero) {
  ProgramCopy program;
  const fs::path artefacts = fs::path(PELORIN_PROGRAM_DIR).parent_path() / "artefacts";
  fs::create_directories(artefacts);
  const fs::path shot = artefacts / "main_window.png";
  fs::remove(shot);
  // Each step waits until the window it acts on is there (a minute at most).
  program.write("session.sh",
                "wait_for() { i=0; until xdotool search --onlyvisible \"$@\" >/dev/null 2>&1; do\n"
                "  i=$((i+1)); [ $i -gt 600 ] && return 1; sleep 0.1; done; }\n"
                "\"$1\" & pid=$!\n"
                "wait_for --name '^Pelorin$' || { kill $pid; exit 90; }\n"
                "sleep 0.5\n"
                "import -window root \"$2\" || { kill $pid; exit 90; }\n"
                "win=$(xdotool search --onlyvisible --name '^Pelorin$' | head -1)\n"
                "xdotool windowfocus --sync \"$win\"\n"
                "xdotool key F10\n"
                "wait_for --classname file_menu || { kill $pid; exit 91; }\n"
                "xdotool key Up Return\n"
                "wait_for --classname __tk__messagebox || { kill $pid; exit 92; }\n"
                "sleep 0.3; xdotool key Return\n"
                "for k in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
                "kill -0 $pid 2>/dev/null && { kill $pid; exit 93; }\n"
                "wait $pid\n");
  const std::string command = "xvfb-run -a -s '-screen 0 1280x720x24 -nolisten tcp' sh '" +
                              (program.path() / "session.sh").string() + "' '" +
                              (program.path() / "pelorin").string() + "' '" + shot.string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "90: no window or screenshot, 91: no menu, 92: no question, 93: did not end";
  EXPECT_TRUE(fs::exists(shot));
  EXPECT_EQ(program.read("config.json"), "{\n  \"bg_color\": \"white\"\n}");
}

}  // namespace
}  // namespace pelorin
