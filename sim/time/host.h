// The thread that virtual time runs on while lgpio's alert thread has
// passes to make: its calls must come from a thread of their own, as
// lgpio's do. An advancing thread hands the host the whole advance as one
// job and waits until it has run (hand_over.h: a brief spin, then a futex
// wait), so that a sleep costs one hand-over, not one a pass.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace sim {

class Host {
 public:
  Host() = default;
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Runs job() on the host's thread (started at the first job) and returns
  // once it has returned: true. Once the host has stopped it returns false
  // without running it.
  template <typename Job>
  bool run(Job& job) {
    return run_job([](void* context) { (*static_cast<Job*>(context))(); }, &job);
  }
  // The thread ends; a job handed over meanwhile is not run.
  void stop();
  bool on_host_thread() const { return std::this_thread::get_id() == thread_id_.load(); }

 private:
  bool run_job(void (*job)(void*), void* context);
  void serve();

  std::mutex mutex_;  // guards starting and stopping
  bool stopping_ = false;
  std::thread thread_;
  std::atomic<std::thread::id> thread_id_{};

  // The hand-over: the caller raises request_, the host runs job_ and sets
  // done_ to the same number; with the cores the two sides last ran on.
  // (Padding each side's half to a cache line of its own measured slower
  // in virtual_time and under_load, not faster.)
  std::atomic<uint64_t> request_{0};
  std::atomic<int> caller_cpu_{-1};
  void (*job_)(void*) = nullptr;
  void* job_context_ = nullptr;
  std::atomic<uint64_t> done_{0};
  std::atomic<int> host_cpu_{-1};
  std::atomic<bool> stop_requested_{false};
};

}  // namespace sim
