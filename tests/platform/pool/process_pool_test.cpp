/*
 * Runs real worker processes through ProcessPool and checks result order, callbacks, shared
 * memory, errors and the clean-up afterwards. Tasks are registered by name during static
 * initialisation; a test gives map a name, a count and a function that builds the payload for each
 * index. Several tests then look for leftover children and open descriptors. Both checks cover the
 * whole test process, so any other pool must be closed before them. The last test calls the
 * worker's start functions directly with made-up arguments.
 */
#include "platform/pool/process_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/pool/byte_stream.h"
#include "platform/pool/pool_error.h"
#include "platform/pool/worker_start.h"

namespace pelorin::pool {
namespace {

// Test tasks. Their payload bytes: a sleep in milliseconds, then a text.
Payload echo(Payload task) { return task; }

// Reads what timed() writes: an int, then the text up to the end. The text is copied into the
// result, and the block is moved so that it travels back with it.
Payload sleep_then_echo(Payload task) {
  ByteReader reader(task.bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(reader.get<int>()));
  return {std::string(reader.rest()), std::move(task.block)};
}

// Fails with the payload's text, when it has one.
Payload sleep_then_fail(Payload task) {
  ByteReader reader(task.bytes);
  std::this_thread::sleep_for(std::chrono::milliseconds(reader.get<int>()));
  const std::string_view text = reader.rest();
  // An empty text means success, so one task name serves for both failing and passing tasks within
  // a map. The tests expect the same exception type to arrive in the parent.
  if (!text.empty()) throw std::invalid_argument(std::string(text));
  return {};
}

// An int has no what(), so this covers the path for exceptions outside the standard hierarchy.
Payload throw_non_standard(Payload) { throw 42; }

// SIGKILL cannot be caught, so the worker ends without sending any reply. The return is not
// reached.
Payload kill_self(Payload) {
  ::raise(SIGKILL);
  return {};
}

// The worker's process id and every descriptor it holds above standard error.
Payload describe_worker(Payload) {
  std::string text = std::to_string(::getpid()) + ":";
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    // The listing includes the descriptor that reads the directory. The exists() test drops one
    // that was closed after it was listed. A result looks like "4711: 3 4".
    if (fd > 2 && std::filesystem::exists(entry.path())) text += " " + std::to_string(fd);
  }
  return {text, {}};
}

// Writes the worker's id to the file named by the payload, then sleeps long.
Payload announce_then_sleep(Payload task) {
  // The stream is a temporary, closed at the end of this statement, so the id is in the file
  // before the long sleep begins.
  std::ofstream(task.bytes) << ::getpid() << '\n';
  std::this_thread::sleep_for(std::chrono::seconds(120));
  return {};
}

// The chain stops at the first registration that fails and leaves the constant false, which the
// first pool test asserts.
const bool kRegistered = register_task("echo", echo) &&
                         register_task("sleep_then_echo", sleep_then_echo) &&
                         register_task("sleep_then_fail", sleep_then_fail) &&
                         register_task("throw_non_standard", throw_non_standard) &&
                         register_task("kill_self", kill_self) &&
                         register_task("describe_worker", describe_worker) &&
                         register_task("announce_then_sleep", announce_then_sleep);

// The counterpart of the ByteReader calls in the tasks above: the int must come first, in the form
// that put() gives it.
Payload timed(int milliseconds, const std::string& text) {
  return {ByteWriter().put(milliseconds).take() + text, {}};
}

// The count includes the descriptor of the listing itself. This adds the same amount to each call,
// so comparing two counts is still exact.
std::size_t open_descriptor_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// waitpid returns 0 while a child still runs and its id if it has ended unreaped; only -1 with
// ECHILD means that there is none. Finding an ended child also reaps it.
bool no_child_left() {
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

TEST(ProcessPool, GivesResultsInTaskOrderFromNoMoreWorkersThanNeeded) {
  ASSERT_TRUE(kRegistered);
  struct Case {
    int max_workers;
    std::size_t tasks;
    int expected_workers;
  };
  // The expected number is the smaller of limit and tasks: 3 workers for 6 tasks, 3 for 3 tasks
  // under a limit of 8, and none for an empty map.
  for (const Case c : {Case{3, 6, 3}, Case{8, 3, 3}, Case{1, 4, 1}, Case{4, 0, 0}}) {
    ProcessPool pool(c.max_workers);
    // Workers started ahead count towards the same limit.
    if (c.max_workers % 2 == 1) pool.start_workers(c.tasks);
    // Later tasks finish first, so the order can only come from the map.
    const auto results = pool.map("sleep_then_echo", c.tasks, [&](std::size_t i) {
      return timed(static_cast<int>((c.tasks - i) * 20), "task " + std::to_string(i));
    });
    ASSERT_EQ(results.size(), c.tasks);
    for (std::size_t i = 0; i < c.tasks; ++i) EXPECT_EQ(results[i].bytes, "task " + std::to_string(i));
    EXPECT_EQ(pool.workers_started(), c.expected_workers) << c.max_workers << " for " << c.tasks;
    EXPECT_EQ(pool.max_workers(), c.max_workers);
  }
  EXPECT_THROW(ProcessPool(0), std::invalid_argument);
}

TEST(ProcessPool, HandsEachResultToTheCallbackAsItArrives) {
  // Three workers let all three tasks sleep at the same time, for 300, 200 and 100 ms. With fewer,
  // the arrival order 2, 1, 0 checked below would not come about.
  ProcessPool pool(3);
  std::vector<std::size_t> seen;
  // Later tasks finish first; the callback takes task 1's result and marks the others.
  const auto results = pool.map(
      "sleep_then_echo", 3,
      [](std::size_t i) { return timed(static_cast<int>((3 - i) * 100), "task " + std::to_string(i)); },
      [&](std::size_t i, Payload& result) {
        EXPECT_EQ(result.bytes, "task " + std::to_string(i));
        seen.push_back(i);
        if (i == 1) {
          // The callback may change or empty the result in place, and map returns what it leaves.
          // Assigning a fresh Payload gives a known empty state, which a moved-from one does not
          // promise.
          Payload taken = std::move(result);
          result = Payload{};
        } else {
          result.bytes += " seen";
        }
      });
  EXPECT_EQ(seen, (std::vector<std::size_t>{2, 1, 0}));
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].bytes, "task 0 seen");
  EXPECT_EQ(results[1].bytes, "");
  EXPECT_EQ(results[2].bytes, "task 2 seen");
  // Ends the idle workers here, as no_child_left() below would otherwise find them.
  pool.close();

  // Failed tasks never reach it, and the first failure in task order still wins.
  ProcessPool failing(4);
  seen.clear();
  try {
    failing.map(
        "sleep_then_fail", 4,
        [](std::size_t i) {
          // Task 3 fails at once and task 1 after 200 ms, while tasks 0 and 2 succeed and must
          // still reach the callback.
          return i == 1 ? timed(200, "task 1 failed") : timed(0, i == 3 ? "task 3 failed" : "");
        },
        [&](std::size_t i, Payload&) { seen.push_back(i); });
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "task 1 failed");
  }
  // Tasks 0 and 2 both finish at once, so their order of arrival is not fixed.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::size_t>{0, 2}));
  EXPECT_TRUE(no_child_left());

  // An error of its own ends the map with the pool closed.
  ProcessPool throwing(2);
  EXPECT_THROW(throwing.map(
                   "echo", 2, [](std::size_t) { return Payload{"x", {}}; },
                   [](std::size_t, Payload&) { throw std::runtime_error("callback failed"); }),
               std::runtime_error);
  EXPECT_TRUE(no_child_left());
}

TEST(ProcessPool, CarriesSharedBlocksBothWays) {
  ProcessPool pool(2);
  const auto results = pool.map("echo", 3, [](std::size_t i) {
    Payload p{"block " + std::to_string(i), SharedBlock::create(1 << 20)};
    // The fill depends on the task index: each byte of block 1 is one more than in block 0, so
    // exchanged blocks would be noticed.
    for (std::size_t k = 0; k < p.block.size(); ++k) p.block.data()[k] = static_cast<std::uint8_t>(k * 7 + i);
    p.block.unmap();  // the sender needs no mapping of its own once the data is in
    return p;
  });
  for (std::size_t i = 0; i < results.size(); ++i) {
    ASSERT_EQ(results[i].block.size(), 1u << 20);
    // A mapping stays valid after its descriptor is closed, so results can keep their data without
    // using up descriptors.
    EXPECT_FALSE(results[i].block.fd() >= 0) << "a result keeps its mapping only";
    bool same = true;
    for (std::size_t k = 0; k < results[i].block.size(); ++k) {
      same = same && results[i].block.data()[k] == static_cast<std::uint8_t>(k * 7 + i);
    }
    EXPECT_TRUE(same) << "block " << i;
  }
}

TEST(ProcessPool, RaisesTheFirstFailingTaskInTaskOrderAfterClosing) {
  // Taken before the pool exists, so that its channels count as leaks if they outlive the failed
  // map.
  const std::size_t fds_before = open_descriptor_count();
  ProcessPool pool(4);
  // Task 3 fails at once, task 1 only later: task 1's error must win.
  try {
    pool.map("sleep_then_fail", 6, [](std::size_t i) {
      if (i == 1) return timed(300, "task 1 failed");
      return timed(0, i == 3 || i == 4 ? "task " + std::to_string(i) + " failed" : "");
    });
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "task 1 failed");
  }
  // The pool object is still in scope here, so the workers must have been ended by the failing map
  // itself and not by the destructor.
  EXPECT_TRUE(no_child_left());
  EXPECT_EQ(open_descriptor_count(), fds_before);

  ProcessPool other(1);
  EXPECT_THROW(other.map("throw_non_standard", 1, [](std::size_t) { return Payload{}; }), TaskError);
  EXPECT_THROW(other.map("no_such_task", 1, [](std::size_t) { return Payload{}; }), PoolError);
}

TEST(ProcessPool, AWorkerThatEndsEarlyBreaksThePoolWithoutHanging) {
  struct Case {
    const char* task;
    bool startup_fails;
    const char* how;
  };
  // The first case ends a worker inside a task, the second during its start. The second uses a
  // task that would succeed, so the error can come only from the start.
  for (const Case c : {Case{"kill_self", false, "killed by signal 9"},
                       Case{"echo", true, "exit status 1"}}) {
    const std::size_t fds_before = open_descriptor_count();
    // Set before the pool is made, since a child takes over the environment as it is when it
    // starts. It is removed again before the last pool below.
    if (c.startup_fails) ::setenv("PELORIN_TEST_WORKER_STARTUP_FAILS", "1", 1);
    try {
      // Declared inside the try block so that unwinding destroys the pool before children and
      // descriptors are counted.
      ProcessPool pool(3);
      pool.map(c.task, 5, [](std::size_t) { return timed(0, "x"); });
      ADD_FAILURE() << c.task << ": no error";
    } catch (const PoolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.how), std::string::npos) << e.what();
    }
    ::unsetenv("PELORIN_TEST_WORKER_STARTUP_FAILS");
    EXPECT_TRUE(no_child_left()) << c.task;
    EXPECT_EQ(open_descriptor_count(), fds_before) << c.task;
  }
  // The process stays usable: a new pool works.
  ProcessPool pool(2);
  EXPECT_EQ(pool.map("echo", 2, [](std::size_t) { return Payload{"ok", {}}; }).at(1).bytes, "ok");
}

TEST(ProcessPool, WorkersHoldOnlyTheirChannelAndAreReapedOnClose) {
  const std::size_t fds_before = open_descriptor_count();
  std::set<std::string> pids;
  {
    ProcessPool pool(3);
    const auto results = pool.map("describe_worker", 3, [](std::size_t) { return Payload{}; });
    for (const Payload& r : results) {
      const auto colon = r.bytes.find(':');
      pids.insert(r.bytes.substr(0, colon));
      // The directory listing itself holds one more descriptor than the
      // channel; anything else leaked across the start.
      const std::string fds = r.bytes.substr(colon + 1);
      EXPECT_TRUE(fds == " 3" || fds == " 3 4") << fds;
    }
    // An upper bound, not an exact number: a quick worker may answer more than one of the three
    // tasks.
    EXPECT_LE(pids.size(), 3u);
  }
  EXPECT_TRUE(no_child_left());
  EXPECT_EQ(open_descriptor_count(), fds_before);
}

// Signal 0 only tests whether the process exists. An orphan that has ended can remain as a zombie
// until its new parent reaps it, so state Z counts as gone too. A stat file that cannot be read
// gives false, and the caller asks again.
bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // The name in parentheses may itself contain spaces and brackets, so the last one is searched
  // for. In "4711 (a b) Z" the state letter stands two characters after it.
  const auto close_paren = text.rfind(')');
  return close_paren != std::string::npos && text.size() > close_paren + 2 &&
         text[close_paren + 2] == 'Z';
}

TEST(ProcessPool, AWorkerEndsByItselfWhenItsParentDies) {
  const std::string announce =
      (std::filesystem::temp_directory_path() / ("pool_orphan_" + std::to_string(::getpid()))).string();
  std::filesystem::remove(announce);
  // A process in between owns the pool, so it can be killed while the test lives on to watch the
  // worker.
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    ProcessPool pool(1);
    pool.map("announce_then_sleep", 1, [&](std::size_t) { return Payload{announce, {}}; });
    ::_exit(0);
  }
  pid_t worker = 0;
  // Waits up to 20 seconds. The file may exist before the id is in it; the failed read then leaves
  // 0 and the loop tries again.
  for (int i = 0; i < 2000 && worker == 0; ++i) {
    std::ifstream in(announce);
    if (!(in >> worker)) worker = 0;
    if (worker == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(parent, SIGKILL);
  ::waitpid(parent, nullptr, 0);
  std::filesystem::remove(announce);
  ASSERT_GT(worker, 0) << "the worker never started";
  // The task sleeps for two minutes; only the parent's death can end it sooner.
  bool gone = false;
  // Waits at most 30 seconds, well under the worker's sleep of 120, so an end within this time
  // cannot be the task simply finishing.
  for (int i = 0; i < 3000 && !gone; ++i) {
    gone = process_gone(worker);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  if (!gone) ::kill(worker, SIGKILL);
}

TEST(WorkerStart, OnlyTheWorkerWordFirstMakesAWorkerStart) {
  struct Case {
    std::vector<std::string> args;
    bool worker;
  };
  // The mode word counts only as the first argument and only as a whole: behind a file name, or
  // with one letter more, it starts the normal program.
  const Case cases[] = {
      {{"pelorin"}, false},
      {{"pelorin", "--pelorin-pool-worker", "parent=12", "channel=3"}, true},
      {{"pelorin", "--pelorin-pool-worker"}, true},
      {{"pelorin", "picture.png", "--pelorin-pool-worker"}, false},
      {{"pelorin", "--pelorin-pool-workers"}, false},
  };
  for (const Case& c : cases) {
    // Built like the argv of main, with a closing null pointer. The pointers lead into c.args,
    // which outlives them.
    std::vector<char*> argv;
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    EXPECT_EQ(is_worker_start(static_cast<int>(c.args.size()), argv.data()), c.worker) << c.args.size();
    // Without usable connection data a worker start ends at once with status 1.
    if (c.worker && c.args.size() < 4) {
      EXPECT_EQ(run_worker(static_cast<int>(c.args.size()), argv.data()), 1);
    }
  }
  std::string word = kWorkerModeWord, parent = "parent=1", channel = "channel=-4";
  // The first entry merely fills the place of the program name. The channel is well-formed but
  // negative, so it cannot be a descriptor and must be refused.
  char* bad_channel[] = {word.data(), word.data(), parent.data(), channel.data(), nullptr};
  EXPECT_EQ(run_worker(4, bad_channel), 1);
}

}  // namespace
}  // namespace pelorin::pool
