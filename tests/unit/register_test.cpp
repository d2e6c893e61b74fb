// Register access: only the low three bits of a register number reach the
// bus, and a failed read of port 1 is not kept as its latest value.
#include <gtest/gtest.h>
#include <lgpio_sim.h>

#include <string>
#include <vector>

#include "src/cat9555.h"
#include "src/lgpio.h"
#include "tests/unit/board_trace.h"
#include "tests/unit/program_state.h"

namespace {

struct MaskCase {
  uint8_t number;  // as the caller gives it
  int reg;         // the register on the bus
};

const MaskCase kMaskCases[] = {{8, 0}, {15, 7}, {0x0E, 6}, {0x11, 1}, {0xFA, 2}, {7, 7}};

TEST(Registers, NumberIsMaskedToItsLowThreeBits) {
  for (const auto& c : kMaskCases) {
    SCOPED_TRACE(static_cast<int>(c.number));
    program_state::bus_answers("clock virtual\n");
    LG_I2C_Init(0x27);
    const std::string handle = std::to_string(I2C_handle);
    Write_reg(c.number, 0x5a);
    const int value = Read_reg(c.number);
    EXPECT_EQ(board_trace::calls("lgI2c"),
              (std::vector<std::string>{
                  "lgI2cOpen(1, 39, 0) = " + handle,
                  "lgI2cWriteByteData(" + handle + ", " + std::to_string(c.reg) + ", 90) = 0",
                  "lgI2cReadByteData(" + handle + ", " + std::to_string(c.reg) +
                      ") = " + std::to_string(value)}));
    EXPECT_GE(value, 0);
  }
}

TEST(Registers, FailedReadOfPort1IsNotKept) {
  struct Case {
    const char* name;
    const char* board;
    uint8_t res_after;
  };
  const Case cases[] = {
      {"good read", "", 0xFF},
      {"failed read", "at 0 fail 1 reads\n", 0x5A},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    program_state::bus_answers(std::string("clock virtual\n") + c.board);
    LG_I2C_Init(0x27);
    res = 0x5A;
    p1_val = 0x5A;
    int_flag.store(1);
    testing::internal::CaptureStdout();
    Poll_port1();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(res, c.res_after);
  }
}

}  // namespace
