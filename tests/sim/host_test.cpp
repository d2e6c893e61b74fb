// The host of virtual time: a job handed over runs on the host's own
// thread while the caller waits for it; once stopped, the host runs none.
#include "sim/time/host.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(Host, RunsEachJobOnItsOwnThreadWhileTheCallerWaits) {
  sim::Host host;
  std::thread::id ran_on;
  bool on_host = false;
  int runs = 0;
  auto job = [&] {
    ran_on = std::this_thread::get_id();
    on_host = host.on_host_thread();
    ++runs;
  };
  EXPECT_FALSE(host.on_host_thread());
  ASSERT_TRUE(host.run(job));
  EXPECT_EQ(runs, 1);  // done before run returned
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_TRUE(on_host);
  const std::thread::id first = ran_on;
  ASSERT_TRUE(host.run(job));
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(ran_on, first);  // one thread for every job
}

TEST(Host, RunsNoJobOnceStopped) {
  sim::Host host;
  int runs = 0;
  auto job = [&] { ++runs; };
  ASSERT_TRUE(host.run(job));
  host.stop();
  EXPECT_FALSE(host.run(job));
  EXPECT_EQ(runs, 1);
  sim::Host never_started;
  never_started.stop();
  EXPECT_FALSE(never_started.run(job));
  EXPECT_EQ(runs, 1);
}

}  // namespace
