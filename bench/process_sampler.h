// Memory figures of this process and of the conversion workers it starts,
// for the benchmark commands.
//
// Threads: a sampler runs one thread of its own until stop(); its figures
// may be read from any thread.
#pragma once

#include <atomic>
#include <thread>

namespace pelorin::bench {

// Watches this process's children until stopped: the largest peak resident
// size among them and, when asked, the largest total memory of this process
// and its children: their proportional set sizes without shared memory, plus
// every shared-memory block once.
// A worker's own rusage cannot serve: a child started by vfork-style spawn
// inherits its parent's peak before it execs.
class ProcessSampler {
 public:
  explicit ProcessSampler(bool pss) : pss_(pss), thread_([this] { run(); }) {}
  ~ProcessSampler() { stop(); }
  void stop() {
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  double worker_peak_mb() const { return static_cast<double>(worker_peak_kb_) / 1024.0; }
  double pss_peak_mb() const { return static_cast<double>(pss_peak_kb_) / 1024.0; }

 private:
  void run();

  const bool pss_;
  std::atomic<bool> done_{false};
  std::atomic<long> worker_peak_kb_{0};
  std::atomic<long> pss_peak_kb_{0};
  std::thread thread_;
};

// The peak resident size of RUSAGE_SELF or RUSAGE_CHILDREN, in MB.
double max_rss_mb(int who);
// The processor time of RUSAGE_SELF or RUSAGE_CHILDREN, in seconds.
double cpu_seconds(int who);

}  // namespace pelorin::bench
