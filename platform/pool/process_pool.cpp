#include "platform/pool/process_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/pool/byte_stream.h"
#include "platform/pool/channel.h"
#include "platform/pool/pool_error.h"
#include "platform/pool/wire_protocol.h"
#include "platform/pool/worker_start.h"

extern char** environ;

namespace pelorin::pool {
namespace {

// The descriptor number of the channel inside a worker.
constexpr int kWorkerChannelFd = 3;

// Waits for `pid`; returns its wait status, or no value when it cannot be had
// (for example when SIGCHLD is ignored and the system reaped it already).
std::optional<int> reap(pid_t pid) {
  int status = 0;
  for (;;) {
    if (::waitpid(pid, &status, 0) == pid) return status;
    if (errno != EINTR) return std::nullopt;
  }
}

std::string how_it_ended(std::optional<int> status) {
  if (!status) return "it has gone";
  if (WIFSIGNALED(*status)) {
    const int sig = WTERMSIG(*status);
    return "killed by signal " + std::to_string(sig) + " (" + ::strsignal(sig) + ")";
  }
  if (WIFEXITED(*status)) return "exit status " + std::to_string(WEXITSTATUS(*status));
  return "wait status " + std::to_string(*status);
}

class SpawnSettings {
 public:
  SpawnSettings() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSettings() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attr() { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

ProcessPool::ProcessPool(int max_workers) : max_workers_(max_workers) {
  if (max_workers < 1) {
    throw std::invalid_argument("a process pool needs at least 1 worker, not " +
                                std::to_string(max_workers));
  }
}

ProcessPool::~ProcessPool() { close(); }

ProcessPool::Worker ProcessPool::start_worker() {
  auto [ours, theirs] = make_channel();
  // The worker's end must not sit on the number it is moved to, or dup2 would
  // keep its close-on-exec flag.
  if (theirs.get() == kWorkerChannelFd) {
    UniqueFd moved(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kWorkerChannelFd + 1));
    if (!moved.valid()) throw PoolError(std::string("cannot start a pool worker: ") + std::strerror(errno));
    theirs = std::move(moved);
  }
  SpawnSettings spawn;
  ::posix_spawn_file_actions_adddup2(spawn.actions(), theirs.get(), kWorkerChannelFd);
  // Nothing else of this process reaches the worker, close-on-exec or not.
  ::posix_spawn_file_actions_addclosefrom_np(spawn.actions(), kWorkerChannelFd + 1);
  // Blocked and ignored signals survive exec, so the worker would inherit this process's settings.
  // The attributes keep a copy of the empty mask, which lets the same set be filled again for the
  // signals reset to default.
  sigset_t signals;
  sigemptyset(&signals);
  ::posix_spawnattr_setsigmask(spawn.attr(), &signals);
  sigaddset(&signals, SIGPIPE);
  sigaddset(&signals, SIGCHLD);
  ::posix_spawnattr_setsigdefault(spawn.attr(), &signals);
  ::posix_spawnattr_setflags(spawn.attr(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string exe = "/proc/self/exe";
  std::string parent = "parent=" + std::to_string(::getpid());
  std::string channel = "channel=" + std::to_string(kWorkerChannelFd);
  std::string word = kWorkerModeWord;
  char* argv[] = {exe.data(), word.data(), parent.data(), channel.data(), nullptr};
  Worker worker;
  // posix_spawn returns its error number instead of setting errno, hence strerror(rc). This
  // process's copy of the worker's end goes when `theirs` leaves scope; were it kept, the worker's
  // death would not show as the end of the stream.
  const int rc = ::posix_spawn(&worker.pid, exe.c_str(), spawn.actions(), spawn.attr(), argv, environ);
  if (rc != 0) throw PoolError(std::string("cannot start a pool worker: ") + std::strerror(rc));
  worker.channel = std::move(ours);
  ++workers_started_;
  return worker;
}

void ProcessPool::start_workers(std::size_t tasks) {
  // Workers left from an earlier call count: with max_workers 4, 10 tasks and 2 workers running,
  // wanted is 4 and 2 more are started.
  const std::size_t wanted = std::min<std::size_t>(tasks, static_cast<std::size_t>(max_workers_));
  try {
    while (workers_.size() < wanted) workers_.push_back(start_worker());
  } catch (...) {
    close();
    throw;
  }
}

// One map() call: its tasks' results and errors, and the steps that hand the
// tasks to the pool's workers and take their answers in. Errors of the tasks
// and of the workers are noted per task; only a broken protocol, a failed
// wait and the callback's own errors are thrown.
class ProcessPool::MapRun {
 public:
  MapRun(std::vector<Worker>& workers, std::string_view name, std::size_t count,
         const std::function<Payload(std::size_t)>& make_task, const ResultCallback& on_result)
      : workers_(workers),
        name_(name),
        count_(count),
        make_task_(make_task),
        on_result_(on_result),
        results_(count),
        errors_(count) {}

  // Hands out tasks while no task has failed and answers them until no
  // worker is busy.
  void run() {
    for (;;) {
      for (Worker& w : workers_) {
        if (!failed_ && next_ < count_ && w.pid > 0 && w.task < 0) dispatch(w);
      }
      std::vector<pollfd> waiting;
      std::vector<Worker*> busy;
      for (Worker& w : workers_) {
        if (w.pid > 0 && w.task >= 0) {
          waiting.push_back({w.channel.get(), POLLIN, 0});
          busy.push_back(&w);
        }
      }
      if (busy.empty()) return;
      if (::poll(waiting.data(), waiting.size(), -1) < 0) {
        if (errno == EINTR) continue;
        throw PoolError(std::string("cannot wait for pool workers: ") + std::strerror(errno));
      }
      for (std::size_t i = 0; i < busy.size(); ++i) {
        if (waiting[i].revents != 0 && busy[i]->pid > 0 && busy[i]->task >= 0) receive(*busy[i]);
      }
    }
  }

  // The error of the first failing task in task order, if any.
  std::exception_ptr first_error() const {
    for (const std::exception_ptr& error : errors_) {
      if (error) return error;
    }
    return nullptr;
  }

  // REQUIRES: run() has ended and no task has failed.
  std::vector<Payload> take_results() {
    std::vector<Payload> out;
    out.reserve(count_);
    for (auto& r : results_) out.push_back(std::move(*r));
    return out;
  }

 private:
  void dispatch(Worker& w) {
    const std::size_t index = next_++;
    Payload task = make_task_(index);
    const std::string message =
        ByteWriter().put(wire::kTask).put<std::uint64_t>(index).put_text(name_).take() +
        task.bytes;
    w.task = static_cast<std::ptrdiff_t>(index);
    if (!send_message(w.channel.get(), message, task.block.valid() ? task.block.fd() : -1)) {
      worker_gone(w);
    }
  }

  void receive(Worker& w) {
    std::optional<Message> message = receive_message(w.channel.get());
    if (!message) return worker_gone(w);
    ByteReader reader(message->bytes);
    const char kind = reader.get<char>();
    const auto index = reader.get<std::uint64_t>();
    if (static_cast<std::ptrdiff_t>(index) != w.task ||
        (kind != wire::kResult && kind != wire::kError)) {
      throw PoolError("a pool worker answered out of turn");
    }
    w.task = -1;
    if (kind == wire::kResult) {
      Payload result{std::string(reader.rest()), {}};
      if (message->fd.valid()) {
        result.block = SharedBlock::open(std::move(message->fd));
        result.block.close_fd();
      }
      results_[index] = std::move(result);
      if (on_result_) on_result_(index, *results_[index]);
    } else {
      const auto error_kind = reader.get<wire::ErrorKind>();
      errors_[index] = wire::rebuild_exception(error_kind, reader.get_text());
      failed_ = true;
    }
  }

  void worker_gone(Worker& w) {
    w.channel.reset();
    const std::string why = "a pool worker (process " + std::to_string(w.pid) +
                            ") ended before delivering its result: " + how_it_ended(reap(w.pid));
    w.pid = -1;
    break_pool(why);
  }

  // Every unfinished task fails with `why`, and no worker is left running.
  void break_pool(const std::string& why) {
    const auto error = std::make_exception_ptr(PoolError(why));
    for (std::size_t i = 0; i < count_; ++i) {
      if (!results_[i] && !errors_[i]) errors_[i] = error;
    }
    for (Worker& w : workers_) {
      if (w.pid > 0) ::kill(w.pid, SIGKILL);
      w.task = -1;
    }
    failed_ = true;
    next_ = count_;
  }

  std::vector<Worker>& workers_;
  const std::string_view name_;
  const std::size_t count_;
  const std::function<Payload(std::size_t)>& make_task_;
  const ResultCallback& on_result_;
  std::vector<std::optional<Payload>> results_;
  std::vector<std::exception_ptr> errors_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

std::vector<Payload> ProcessPool::map(std::string_view name, std::size_t count,
                                      const std::function<Payload(std::size_t)>& make_task,
                                      const ResultCallback& on_result) {
  MapRun run(workers_, name, count, make_task, on_result);
  start_workers(count);
  try {
    run.run();
  } catch (...) {
    close();
    throw;
  }
  if (const std::exception_ptr error = run.first_error()) {
    close();
    std::rethrow_exception(error);
  }
  return run.take_results();
}

void ProcessPool::close() noexcept {
  // A closed channel tells an idle worker to end; one still in a task ends
  // after it, when its answer finds nobody listening.
  for (Worker& w : workers_) w.channel.reset();
  // All channels are closed before the first wait, so workers wind down side by side. The pid
  // check matters because waitpid(-1) would wait for any child of the process.
  for (Worker& w : workers_) {
    if (w.pid > 0) reap(w.pid);
  }
  workers_.clear();
}

}  // namespace pelorin::pool
