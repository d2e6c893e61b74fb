#include "sim/time/host.h"

#include <sched.h>

#include "sim/time/hand_over.h"

namespace sim {

Host::~Host() { stop(); }

bool Host::run_job(void (*job)(void*), void* context) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return false;
    if (!thread_.joinable()) {
      thread_ = std::thread([this] {
        thread_id_.store(std::this_thread::get_id());
        serve();
      });
    }
  }
  job_ = job;
  job_context_ = context;
  caller_cpu_.store(sched_getcpu(), std::memory_order_relaxed);
  const uint64_t request = request_.fetch_add(1, std::memory_order_acq_rel) + 1;
  request_.notify_one();
  // The host may take two requests at once and answer the later one; it
  // answers UINT64_MAX when it stops before the job ran.
  const uint64_t done =
      await_counter(done_, host_cpu_, [request](uint64_t value) { return value >= request; });
  return done != UINT64_MAX;
}

void Host::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  stop_requested_.store(true, std::memory_order_release);
  request_.fetch_add(1, std::memory_order_acq_rel);
  request_.notify_all();
  if (thread_.joinable() && !on_host_thread()) thread_.join();
}

void Host::serve() {
  uint64_t seen = 0;
  for (;;) {
    seen =
        await_counter(request_, caller_cpu_, [seen](uint64_t request) { return request != seen; });
    if (stop_requested_.load(std::memory_order_acquire)) {
      // Nobody waits for a job that will not run.
      done_.store(UINT64_MAX, std::memory_order_release);
      done_.notify_all();
      return;
    }
    host_cpu_.store(sched_getcpu(), std::memory_order_relaxed);
    job_(job_context_);
    done_.store(seen, std::memory_order_release);
    done_.notify_all();
  }
}

}  // namespace sim
