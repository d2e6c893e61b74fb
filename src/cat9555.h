// The CAT9555 expander at 0x27 on I2C bus 1: register access, start-up, the
// alert callback on GPIO 4 and the port monitor loop. A build with
// CAT9555_INT_WATCH="LEVEL" arms no alert and reads GPIO 4 once a tick instead.
#pragma once

#include <lgpio.h>

#include <atomic>
#include <cstdint>
#include <string_view>

// The build's way of watching INT on GPIO 4, as CMake's CAT9555_INT_WATCH
// names it: "ALERT" arms lgpio's alert, whose thread calls Read_pin_state;
// "LEVEL" reads the line's level once a tick and arms nothing, so that no
// thread polls the line between ticks.
#ifndef CAT9555_INT_WATCH
#define CAT9555_INT_WATCH "ALERT"
#endif
constexpr std::string_view kIntWatch = CAT9555_INT_WATCH;
static_assert(kIntWatch == "ALERT" || kIntWatch == "LEVEL", "CAT9555_INT_WATCH is ALERT or LEVEL");
constexpr bool kWatchLevel = kIntWatch == "LEVEL";

constexpr uint8_t kAddress = 0x27;
constexpr int32_t kIntPin = 4;

// The expander's registers that the program uses.
constexpr uint8_t kInputPort1 = 1;
constexpr uint8_t kOutputPort0 = 2;
constexpr uint8_t kPolarityPort1 = 5;
constexpr uint8_t kConfigPort0 = 6;
constexpr uint8_t kConfigPort1 = 7;

// Set by the alert callback on lgpio's alert thread (in the level-watching
// build by the loop, when GPIO 4 reads low), and by the loop when the
// expander answers again and is set up; cleared by the loop.
extern std::atomic<uint8_t> int_flag;
extern uint32_t t;
extern uint8_t p0_val;
extern uint8_t p1_val;
extern uint8_t res;

// True from a failed transfer until the next one that works and the set-up
// written after it.
extern bool bus_failing;

// A transfer that works after failed ones first writes the expander's
// set-up again (it may have lost its supply and come back reset).
void Write_reg(uint8_t reg, uint8_t value);

// The register's value 0..255, or lgpio's negative error code.
int Read_reg(uint8_t reg);

// The expander's set-up, as start-up writes it: output port 0 first (once
// it has been written), then configuration and polarity. 0, or the result
// of the first write that failed.
int Write_setup();

// What a transfer's result means for the run of failures (see Write_reg).
void Note_transfer(int result);

void Read_pin_state(int num_alerts, lgGpioAlert_p alerts, void* userdata);

// Opens the GPIO chip and the bus and claims GPIO 4 (src/opens.cpp).
void Cat9555_Init();

// Once a second: whatever start-up could not open or claim is tried again.
void Retry_opens();

// Whether GPIO 4 is claimed (and, in the alert build, its alert armed).
bool Int_claimed();

// Reads a configuration register back and prints it as cfg_port<port>; a
// read that fails is said on standard error instead.
void Print_config(uint8_t reg, int port);

// One pass of the loop: sleep one tick, invert port 0 every 50 ticks and
// check the set-up, (in the level-watching build) read GPIO 4, and poll
// port 1 while an alert is pending.
void Run_tick();

// Reads input port 1 and prints it when it differs from the value printed
// last; leaves int_flag set while nothing new was seen. A read made while
// transfers fail is no data: port 1 is read again on the next tick.
void Poll_port1();
