// The loop's poll of port 1: an alert that lands during the read must leave
// int_flag set, so that the next tick reads port 1 again.
#include <gtest/gtest.h>
#include <lgpio_sim.h>

#include <string>

#include "src/cat9555.h"
#include "tests/unit/program_state.h"

namespace {

struct Case {
  const char* name;
  const char* board;
  uint8_t last_printed;  // p1_val before the poll
  std::string printed;
  uint8_t flag_after;
  uint8_t last_printed_after;
};

// Port 1 reads 0xff at power-on (inputs with pull-ups); `during-read` drives
// it to 0x00 after the expander has answered, which asserts INT and alerts.
const Case kCases[] = {
    {"alert during the read, new value", "at 0 during-read 1 p1 0x00\n", 0x05, "port 1:ff\r\n", 1,
     0xFF},
    {"alert during the read, same value", "at 0 during-read 1 p1 0x00\n", 0xFF, "", 1, 0xFF},
    {"no alert, new value", "", 0x05, "port 1:ff\r\n", 0, 0xFF},
    {"no alert, same value", "", 0xFF, "", 1, 0xFF},
    {"failed read", "at 0 fail 1 reads\n", 0x05, "", 1, 0x05},
};

TEST(PollPort1, FlagHandOver) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    program_state::bus_answers(std::string("clock virtual\n") + c.board);
    Cat9555_Init();
    int_flag.store(1);
    p1_val = c.last_printed;
    testing::internal::CaptureStdout();
    Poll_port1();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(int_flag.load(), c.flag_after);
    EXPECT_EQ(p1_val, c.last_printed_after);
  }
}

}  // namespace
