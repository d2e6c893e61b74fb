/* A C client of the board's liblgpio.so.1, built as any program for lgpio
 * is: every function of lgpio's API called at least once, each answer
 * checked against what lgpio's source returns for that call. Prints each
 * row that does not hold, then "N rows, F failed"; exits 1 when one fails.
 * The board runs the default wiring in virtual time: gpiochip0 (54 header
 * lines), bus 1 with the expander at 0x27, a register file at 0x50 (its
 * register 0x80 preset to 0x5a, then to 0xa5) and nothing at 0x20,
 * spidev0.0. */
#define _POSIX_C_SOURCE 200809L

#include <lgpio.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

/* Neither counter has a lock: row and text_row run on the main thread only, and the alert
   callbacks and idle_thread call neither. */
static int rows;
static int failed;

/* The call under test is mostly made in the got argument, so the rows act on the board as they go
   and later ones build on the state earlier ones left. long long holds handles, error codes, bit
   masks and nanosecond differences alike. A condition such as h >= 0 is passed as 0 or 1. */
static void row(const char *rule, long long got, long long want) {
  ++rows;
  if (got != want) {
    ++failed;
    printf("FAIL %s: %lld, lgpio gives %lld\n", rule, got, want);
  }
}

/* A null answer counts as a failure and is printed as (null) in place of being handed to strcmp. */
static void text_row(const char *rule, const char *got, const char *want) {
  ++rows;
  if (got == NULL || strcmp(got, want) != 0) {
    ++failed;
    printf("FAIL %s: \"%s\", lgpio gives \"%s\"\n", rule, got ? got : "(null)", want);
  }
}

static void on_alerts(int count, lgGpioAlert_p alerts, void *userdata) {
  (void)count;
  (void)alerts;
  (void)userdata;
}

/* What GPIO 4's own alerts function was given, on lgpio's alert thread. */
static struct {
  /* Guards the fields below: on_int writes them on the alert thread while alert_effect_rows reads
     them on the main one. */
  pthread_mutex_t mutex;
  int calls;
  /* Records kept in reports, not records delivered: it stops at 8, while calls goes on counting. */
  int count;
  lgGpioReport_t reports[8];
} own = {PTHREAD_MUTEX_INITIALIZER, 0, 0, {{0}}};

static void on_int(int count, lgGpioAlert_p alerts, void *userdata) {
  int i;
  (void)userdata;
  pthread_mutex_lock(&own.mutex);
  ++own.calls;
  for (i = 0; i < count && own.count < 8; ++i) own.reports[own.count++] = alerts[i].report;
  pthread_mutex_unlock(&own.mutex);
}

/* Debounce, watchdog and a line's own function with effect: INT on GPIO 4
 * follows port 1 pin 3, which the loopback cable wires to port 0's, driven
 * here as an output. Each setting is left as it was. */
static void alert_effect_rows(int h) {
  lgGpioReport_t first;
  lgGpioReport_t second;
  int calls;
  int count;
  const int expander = lgI2cOpen(1, 0x27, 0);
  /* In the configuration register a 0 bit makes a pin an output. The output register still holds
     its power-on 0xff, so no level changes yet and INT stays quiet. */
  row("effect: port 0 made outputs (still high)", lgI2cWriteByteData(expander, 6, 0x00), LG_OKAY);
  row("effect: debounce of 1 ms on GPIO 4", lgGpioSetDebounce(h, 4, 1000), LG_OKAY);
  row("effect: watchdog of 20 ms on GPIO 4", lgGpioSetWatchdog(h, 4, 20000), LG_OKAY);
  row("effect: GPIO 4's own function", lgGpioSetAlertsFunc(h, 4, on_int, NULL), LG_OKAY);
  /* Claimed last, with debounce, watchdog and function in place, so no edge can be reported
     without them. */
  row("effect: GPIO 4 claimed for alerts", lgGpioClaimAlert(h, 0, LG_BOTH_EDGES, 4, -1), LG_OKAY);
  /* A press with two bounces, all within the debounce time. */
  lgI2cWriteByteData(expander, 2, 0xf7);
  /* 0xf7 clears bit 3 alone: the pin goes low, high and low again, and INT with it. It ends low,
     so one settled falling edge is left to report. */
  lgI2cWriteByteData(expander, 2, 0xff);
  lgI2cWriteByteData(expander, 2, 0xf7);
  /* 10 ms is past the 1 ms debounce and short of the 20 ms watchdog, so only the debounced record
     can have come. */
  lguSleep(0.01);
  pthread_mutex_lock(&own.mutex);
  calls = own.calls;
  count = own.count;
  /* With no record this slot is still all zeros, which gives 0 and not 40 in the row on it below. */
  first = own.reports[0];
  pthread_mutex_unlock(&own.mutex);
  /* Two numbers share one row: 1 call and 1 record give 1 * 10 + 1 = 11, while two calls of one
     record each would give 22. */
  row("debounce: the bounces give one record, in one call", calls * 10 + count, 11);
  row("debounce: the record is GPIO 4's, its level low", first.gpio * 10 + first.level, 40);
  /* About 40 ms after the press by then, well past the watchdog, which is due 20 ms after the
     first report. */
  lguSleep(0.03);
  pthread_mutex_lock(&own.mutex);
  count = own.count;
  second = own.reports[1];
  pthread_mutex_unlock(&own.mutex);
  /* count includes the debounced record, so it is 2 here, and 2 * 10 + 2 = 22. */
  row("watchdog: one more record, of level 2 (LG_TIMEOUT)", count * 10 + second.level, 22);
  /* Timestamps are in nanoseconds: 20 ms is 20000000. */
  row("watchdog: stamped 20 ms after the last report",
      (long long)(second.timestamp - first.timestamp), 20000000);
  row("effect: GPIO 4 freed", lgGpioFree(h, 4), LG_OKAY);
  lgGpioSetDebounce(h, 4, 0);
  lgGpioSetWatchdog(h, 4, 0);
  lgGpioSetAlertsFunc(h, 4, NULL, NULL);
  lgI2cWriteByteData(expander, 2, 0xff);
  /* i2c_rows later expects configuration port 0 to read 0xff; left at 0x00, its first
     lgI2cReadByte row would fail. */
  lgI2cWriteByteData(expander, 6, 0xff);
  lgI2cReadByteData(expander, 1); /* INT let go */
  lgI2cClose(expander);
}

static void *idle_thread(void *userdata) {
  (void)userdata;
  for (;;) {
    struct timespec pause = {0, 1000000};
    nanosleep(&pause, NULL); /* a cancellation point for lgThreadStop */
  }
  return NULL;
}

static void gpio_rows(void) {
  lgChipInfo_t chip;
  lgLineInfo_t line;
  int h = lgGpiochipOpen(0);
  row("lgGpiochipOpen(0) gives the first handle", h, 0);
  row("lgGpiochipOpen of a chip with no node", lgGpiochipOpen(9), LG_CANNOT_OPEN_CHIP);
  row("lgGpioGetChipInfo fills the record", lgGpioGetChipInfo(h, &chip), LG_OKAY);
  row("lgGpioGetChipInfo: the header chip's lines", chip.lines, 54);
  row("lgGpioGetLineInfo of line 17", lgGpioGetLineInfo(h, 17, &line), LG_OKAY);
  row("lgGpioGetLineInfo: its offset", line.offset, 17);
  row("lgGpioSetUser on an open chip", lgGpioSetUser(h, "client"), LG_OKAY);
  row("lgGpioSetUser on no handle", lgGpioSetUser(77, "client"), LG_BAD_HANDLE);
  /* Lines are numbered 0 to 53, so 54 is the first past the end. */
  row("lgGpioSetBannedState past the chip's lines", lgGpioSetBannedState(h, 54, 1),
      LG_BAD_GPIO_NUMBER);

  row("lgGpioClaimOutput of a free line", lgGpioClaimOutput(h, 0, 17, 1), LG_OKAY);
  row("lgGpioRead of an output reads its level", lgGpioRead(h, 17), 1);
  row("lgGpioWrite of an output", lgGpioWrite(h, 17, 0), LG_OKAY);
  row("lgGpioRead after the write", lgGpioRead(h, 17), 0);
  row("lgGpioGetMode of an output: kernel output bit, lgpio's output claim",
      lgGpioGetMode(h, 17) & (LG_GPIO_IS_OUTPUT | (2 << 8)), LG_GPIO_IS_OUTPUT | (2 << 8));
  row("lgGpioGetMode past the chip's lines", lgGpioGetMode(h, 54), LG_BAD_GPIO_NUMBER);
  row("lgGpioClaimInput of a free line", lgGpioClaimInput(h, LG_SET_PULL_UP, 22), LG_OKAY);
  row("lgGpioFree of a claimed line", lgGpioFree(h, 22), LG_OKAY);
  row("lgGpioClaimAlert of a free line", lgGpioClaimAlert(h, 0, LG_BOTH_EDGES, 23, -1), LG_OKAY);

  row("lgGpioSetDebounce within 5 s", lgGpioSetDebounce(h, 23, 1000), LG_OKAY);
  row("lgGpioSetDebounce below 0", lgGpioSetDebounce(h, 23, -1), LG_BAD_DEBOUNCE_MICS);
  row("lgGpioSetWatchdog within 300 s", lgGpioSetWatchdog(h, 23, 200000), LG_OKAY);
  row("lgGpioSetWatchdog past 300 s", lgGpioSetWatchdog(h, 23, 300000001), LG_BAD_WATCHDOG_MICS);
  row("lgGpioSetAlertsFunc on a line", lgGpioSetAlertsFunc(h, 23, on_alerts, NULL), LG_OKAY);
  row("lgGpioSetAlertsFunc on no handle", lgGpioSetAlertsFunc(77, 23, on_alerts, NULL),
      LG_BAD_HANDLE);
  lgGpioSetSamplesFunc(on_alerts, NULL);
  lgGpioSetSamplesFunc(NULL, NULL);
  alert_effect_rows(h);

  {
    /* The order sets the bits: GPIO 5 is the leader and bit 0, GPIO 6 is bit 1, GPIO 13 bit 2.
       Levels 1, 0, 1 thus read back as 0x5. */
    const int leds[3] = {5, 6, 13};
    const int levels[3] = {1, 0, 1};
    const int buttons[2] = {19, 26};
    uint64_t bits = 0;
    row("lgGroupClaimOutput of three free lines", lgGroupClaimOutput(h, 0, 3, leds, levels),
        LG_OKAY);
    row("lgGroupRead by the leader gives the group's size", lgGroupRead(h, 5, &bits), 3);
    row("lgGroupRead: bit i is the group's line i", (long long)bits, 0x5);
    /* Of 0x5, mask 0x3 lets bits 0 and 1 change: bit 0 goes to 0, bit 1 to 1, and bit 2 stays 1,
       which makes 0x6. */
    row("lgGroupWrite under a mask gives the group's size", lgGroupWrite(h, 5, 0x2, 0x3), 3);
    lgGroupRead(h, 5, &bits);
    row("lgGroupWrite: the masked bits written, the others kept", (long long)bits, 0x6);
    row("lgGroupRead by a line behind the leader", lgGroupRead(h, 6, &bits), LG_NOT_GROUP_LEADER);
    row("lgGroupFree by the leader", lgGroupFree(h, 5), LG_OKAY);
    row("lgGroupRead of a freed group", lgGroupRead(h, 5, &bits), LG_GPIO_NOT_ALLOCATED);
    row("lgGroupClaimInput of no lines", lgGroupClaimInput(h, 0, 0, buttons), LG_BAD_GROUP_SIZE);
    row("lgGroupClaimInput of two free lines", lgGroupClaimInput(h, 0, 2, buttons), LG_OKAY);
  }

  {
    lgPulse_t pulse = {1, 1, 1000};
    /* The queue takes 10 settings and the running one counts, which leaves 9. The last argument, 0
       cycles, lets it run until stopped, so it is still busy in the next row. */
    row("lgTxPulse starts: the queue's room", lgTxPulse(h, 18, 1000, 1000, 0, 0), 9);
    row("lgTxBusy while pulses run", lgTxBusy(h, 18, LG_TX_PWM), 1);
    row("lgTxPulse queues a second setting", lgTxPulse(h, 18, 500, 1500, 0, 4), 8);
    row("lgTxRoom with two settings queued", lgTxRoom(h, 18, LG_TX_PWM), 8);
    /* Stopping also drops the queued setting: the room goes from 8 back to 10. */
    row("lgTxPwm at 0 Hz stops it", lgTxPwm(h, 18, 0.0F, 0.0F, 0, 0), LG_OKAY);
    row("lgTxBusy once stopped", lgTxBusy(h, 18, LG_TX_PWM), 0);
    row("lgTxRoom once stopped: all of it", lgTxRoom(h, 18, LG_TX_PWM), 10);
    row("lgTxPulse of 3 cycles", lgTxPulse(h, 18, 1000, 1000, 0, 3), 9);
    /* A cycle is 1000 us on and 1000 us off, so 3 take 6 ms; 10 ms is past them. */
    lguSleep(0.01);
    row("lgTxBusy after its 3 cycles (6 ms)", lgTxBusy(h, 18, LG_TX_PWM), 0);
    row("lgTxServo starts: the queue's room", lgTxServo(h, 18, 1500, 50, 0, 0), 9);
    row("lgTxServo below 40 Hz", lgTxServo(h, 18, 1500, 30, 0, 0), LG_BAD_SERVO_FREQ);
    row("lgTxServo wider than 2500 us", lgTxServo(h, 18, 3000, 50, 0, 0), LG_BAD_SERVO_WIDTH);
    row("lgTxBusy of an unknown kind", lgTxBusy(h, 18, 5), LG_BAD_TX_TYPE);
    row("lgTxRoom of waves on a line with none", lgTxRoom(h, 18, LG_TX_WAVE), 10);
    row("lgTxBusy past the chip's lines", lgTxBusy(h, 54, LG_TX_PWM), LG_BAD_GPIO_NUMBER);
    row("lgTxWave starts: the queue's room", lgTxWave(h, 18, 1, &pulse), 9);
    row("lgTxBusy while the wave runs", lgTxBusy(h, 18, LG_TX_WAVE), 1);
    row("lgTxRoom of waves with one running", lgTxRoom(h, 18, LG_TX_WAVE), 9);
    lguSleep(0.01);
    row("lgTxBusy after the wave's 1 ms", lgTxBusy(h, 18, LG_TX_WAVE), 0);
    row("lgTxWave past the chip's lines", lgTxWave(h, 54, 1, &pulse), LG_BAD_GPIO_NUMBER);
  }
  row("lgGpiochipClose of an open chip", lgGpiochipClose(h), LG_OKAY);
  /* No open comes between the two closes, so the number cannot belong to a new handle. */
  row("lgGpiochipClose again", lgGpiochipClose(h), LG_BAD_HANDLE);
}

static void i2c_rows(void) {
  char bytes[4] = {0};
  int h = lgI2cOpen(1, 0x27, 0);
  /* Opening does not address the device, so this succeeds though nothing answers at 0x20; the
     failure shows with the first transfer. */
  int absent = lgI2cOpen(1, 0x20, 0);
  row("lgI2cOpen of the expander", h >= 0, 1);
  row("lgI2cOpen with flags", lgI2cOpen(1, 0x27, 1), LG_BAD_I2C_FLAGS);
  row("lgI2cWriteQuick of a bit past 1", lgI2cWriteQuick(h, 2), LG_BAD_I2C_PARAM);
  row("lgI2cWriteQuick to the expander", lgI2cWriteQuick(h, 0), LG_OKAY);
  row("lgI2cWriteQuick where nothing answers", lgI2cWriteQuick(absent, 0), LG_I2C_WRITE_FAILED);
  row("lgI2cWriteByte past 0xff", lgI2cWriteByte(h, 256), LG_BAD_I2C_PARAM);
  row("lgI2cWriteByte of a command byte", lgI2cWriteByte(h, 6), LG_OKAY);
  /* 0xff is the power-on value, all pins inputs, which alert_effect_rows put back for port 0. The
     device keeps the register pointer between transfers, and it alternates within a pair: 6, then
     7. */
  row("lgI2cReadByte: the register the command byte named (configuration port 0)", lgI2cReadByte(h),
      0xff);
  row("lgI2cReadByte: then the other of its pair (configuration port 1)", lgI2cReadByte(h), 0xff);
  row("lgI2cWriteByte of a register the expander lacks", lgI2cWriteByte(h, 8), LG_I2C_WRITE_FAILED);
  row("lgI2cWriteByteData to output port 0", lgI2cWriteByteData(h, 2, 0x5a), LG_OKAY);
  row("lgI2cReadByteData reads it back", lgI2cReadByteData(h, 2), 0x5a);
  /* 0x34 goes to output port 0 and 0x12 to output port 1. */
  row("lgI2cWriteWordData to the output pair", lgI2cWriteWordData(h, 2, 0x1234), LG_OKAY);
  row("lgI2cReadWordData: low byte first", lgI2cReadWordData(h, 2), 0x1234);
  row("lgI2cWriteWordData past 0xffff", lgI2cWriteWordData(h, 2, 0x10000), LG_BAD_I2C_PARAM);
  row("lgI2cProcessCall: the output pair written, then read back", lgI2cProcessCall(h, 2, 0x4321),
      0x4321);
  row("lgI2cProcessCall past 0xffff", lgI2cProcessCall(h, 2, 0x10000), LG_BAD_I2C_PARAM);
  bytes[0] = 0x11;
  bytes[1] = 0x22;
  /* The expander takes the count byte for data: 2 to output port 0, 0x11
   * to port 1, then 0x22 to port 0 again. */
  row("lgI2cWriteBlockData: count and data to the pair", lgI2cWriteBlockData(h, 2, bytes, 2),
      LG_OKAY);
  /* Port 0 took 2 and then 0x22, port 1 kept 0x11; port 0 is the low byte of the word. */
  row("lgI2cWriteBlockData: what the pair holds", lgI2cReadWordData(h, 2), 0x1122);
  row("lgI2cWriteBlockData of no bytes", lgI2cWriteBlockData(h, 2, bytes, 0), LG_BAD_I2C_PARAM);
  /* It sends no count byte either: output port 0's 0x22 is taken for one,
   * past 32, and the kernel refuses it (EPROTO). */
  row("lgI2cReadBlockData: the expander's register for a count past 32",
      lgI2cReadBlockData(h, 2, bytes), LG_I2C_READ_FAILED);
  row("lgI2cReadBlockData of register 256", lgI2cReadBlockData(h, 256, bytes), LG_BAD_I2C_PARAM);
  row("lgI2cBlockProcessCall of 33 bytes", lgI2cBlockProcessCall(h, 2, bytes, 33),
      LG_BAD_I2C_PARAM);
  bytes[0] = 0x01;
  /* Written: 1 to port 0, 1 to port 1; read back: port 0's 1 as the
   * count, then port 1. */
  row("lgI2cBlockProcessCall: the count read back", lgI2cBlockProcessCall(h, 2, bytes, 1), 1);
  row("lgI2cBlockProcessCall: the byte read back", bytes[0], 0x01);
  bytes[0] = 0x55;
  /* Where char is signed 0xaa does not fit, hence this cast and the casts to unsigned char on
     reading: without those the byte would be sign-extended and its high bits would swamp the other
     byte. */
  bytes[1] = (char)0xaa;
  row("lgI2cWriteI2CBlockData of the pair", lgI2cWriteI2CBlockData(h, 2, bytes, 2), LG_OKAY);
  memset(bytes, 0, sizeof bytes);
  row("lgI2cReadI2CBlockData gives the count", lgI2cReadI2CBlockData(h, 2, bytes, 2), 2);
  row("lgI2cReadI2CBlockData: the bytes", (unsigned char)bytes[0] << 8 | (unsigned char)bytes[1],
      0x55aa);
  row("lgI2cReadI2CBlockData of 33 bytes", lgI2cReadI2CBlockData(h, 2, bytes, 33),
      LG_BAD_I2C_PARAM);
  bytes[0] = 2;
  bytes[1] = 0x0f;
  row("lgI2cWriteDevice: command and data", lgI2cWriteDevice(h, bytes, 2), LG_OKAY);
  row("lgI2cWriteDevice: the register written", lgI2cReadByteData(h, 2), 0x0f);
  row("lgI2cReadDevice of no bytes", lgI2cReadDevice(h, bytes, 0), LG_BAD_I2C_PARAM);
  memset(bytes, 0, sizeof bytes);
  row("lgI2cReadDevice gives the count", lgI2cReadDevice(h, bytes, 2), 2);
  /* 0x0f is what lgI2cWriteDevice put in port 0; 0xaa is left in port 1 from
     lgI2cWriteI2CBlockData. */
  row("lgI2cReadDevice: from the register the last command named",
      (unsigned char)bytes[0] << 8 | (unsigned char)bytes[1], 0x0faa);
  {
    uint8_t command = 2;
    uint8_t got[2] = {0, 0};
    /* The first segment writes the command byte that names register 2; the second, with the read
       flag 1, fetches two bytes from there. */
    lgI2cMsg_t segments[2] = {{0x27, 0, 1, &command}, {0x27, 1, 2, got}};
    row("lgI2cSegments gives the segments run", lgI2cSegments(h, segments, 2), 2);
    row("lgI2cSegments: the pair read", got[0] << 8 | got[1], 0x0faa);
    /* The array has two entries: the count alone must get this refused, before a segment past them
       is looked at. */
    row("lgI2cSegments past 42", lgI2cSegments(h, segments, 43), LG_TOO_MANY_SEGS);
  }
  {
    const char commands[] = {LG_I2C_WRITE, 1, 3, LG_I2C_READ, 1, LG_I2C_END};
    char got[2] = {0, 0};
    row("lgI2cZip gives the bytes read", lgI2cZip(h, commands, sizeof commands, got, 2), 1);
    row("lgI2cZip: output port 1", (unsigned char)got[0], 0xaa);
    /* lgpio wants room past the bytes read. */
    row("lgI2cZip: a read that fills the buffer", lgI2cZip(h, commands, sizeof commands, got, 1),
        LG_BAD_I2C_RLEN);
  }
  {
    /* A register file, as the kernel's i2c-stub: transfers go on to the
     * next register, after 0xff to 0x00. */
    const int file = lgI2cOpen(1, 0x50, 0);
    const char data[4] = {0x11, 0x22, 0x33, 0x44};
    uint8_t command = 0xff;
    uint8_t got[2] = {0, 0};
    lgI2cMsg_t segments[2] = {{0x50, 0, 1, &command}, {0x50, 1, 2, got}};
    row("register file: lgI2cWriteQuick", lgI2cWriteQuick(file, 0), LG_OKAY);
    row("register file: a register not preset starts at 0", lgI2cReadByteData(file, 0x81), 0);
    row("register file: a preset register, the later value", lgI2cReadByteData(file, 0x80), 0xa5);
    /* From 0xfe the four bytes land at 0xfe, 0xff, 0x00 and 0x01. */
    row("register file: lgI2cWriteI2CBlockData across 0xff",
        lgI2cWriteI2CBlockData(file, 0xfe, data, 4), LG_OKAY);
    /* Words are low byte first: 0x33 at 0x00 and 0x44 at 0x01 give 0x4433. */
    row("register file: the block went on to 0x00 and 0x01", lgI2cReadWordData(file, 0x00), 0x4433);
    row("register file: lgI2cReadWordData at 0xfe", lgI2cReadWordData(file, 0xfe), 0x2211);
    row("register file: lgI2cSegments from 0xff", lgI2cSegments(file, segments, 2), 2);
    row("register file: the bytes at 0xff and 0x00", got[0] << 8 | got[1], 0x2233);
    {
      /* A block read can store up to 32 bytes, more than the 4 of bytes. */
      char block[32] = {0};
      /* Leaves 3 at 0x10 and the data 0x11, 0x22, 0x33 at 0x11 to 0x13, which the rows below read. */
      row("register file: lgI2cWriteBlockData, the count at 0x10",
          lgI2cWriteBlockData(file, 0x10, data, 3), LG_OKAY);
      row("register file: the count byte stored", lgI2cReadByteData(file, 0x10), 3);
      row("register file: lgI2cReadBlockData gives the count stored",
          lgI2cReadBlockData(file, 0x10, block), 3);
      row("register file: lgI2cReadBlockData, the data", (unsigned char)block[2], 0x33);
      /* The word puts 0x02 at 0x0f and 0x01 at 0x10, over the count; the read goes on at 0x11 and
         0x12, which hold 0x11 and 0x22. */
      row("register file: lgI2cProcessCall reads on after the word",
          lgI2cProcessCall(file, 0x0f, 0x0102), 0x2211);
      row("register file: lgI2cWriteByte sets the pointer", lgI2cWriteByte(file, 0x12), LG_OKAY);
      row("register file: lgI2cReadByte from the pointer", lgI2cReadByte(file), 0x22);
      row("register file: lgI2cReadDevice goes on from there", lgI2cReadDevice(file, block, 2), 2);
      /* 0x33 comes from 0x13, then 0 from 0x14, which nothing has written. */
      row("register file: lgI2cReadDevice, the bytes",
          (unsigned char)block[0] << 8 | (unsigned char)block[1], 0x3300);
    }
    row("register file: lgI2cClose", lgI2cClose(file), LG_OKAY);
  }
  row("lgI2cClose of the expander", lgI2cClose(h), LG_OKAY);
  row("lgI2cClose again", lgI2cClose(h), LG_BAD_HANDLE);
  lgI2cClose(absent);
}

static void spi_rows(void) {
  const char out[3] = {1, 2, 3};
  char in[3] = {0, 0, 0};
  int h = lgSpiOpen(0, 0, 1000000, 0);
  row("lgSpiOpen of spidev0.0", h >= 0, 1);
  row("lgSpiOpen of a device with no node", lgSpiOpen(5, 0, 1000000, 0), LG_SPI_OPEN_FAILED);
  row("lgSpiWrite gives the count", lgSpiWrite(h, out, 3), 3);
  row("lgSpiWrite of no bytes", lgSpiWrite(h, out, 0), LG_BAD_SPI_COUNT);
  row("lgSpiXfer gives the count", lgSpiXfer(h, out, in, 3), 3);
  row("lgSpiXfer: MISO echoes MOSI", memcmp(in, out, 3), 0);
  row("lgSpiRead gives the count", lgSpiRead(h, in, 2), 2);
  /* in held 1 and 2 from the transfer before; bytes left alone would give 3. */
  row("lgSpiRead: zeros out, zeros back", in[0] | in[1], 0);
  row("lgSpiClose of the device", lgSpiClose(h), LG_OKAY);
  row("lgSpiClose again", lgSpiClose(h), LG_BAD_HANDLE);
}

static void serial_and_notify_rows(void) {
  char bytes[2];
  /* /dev/ttyS0 does not open here, as the third row shows, so the codes of the first two show that
     speed and flags are judged before the node is opened. */
  row("lgSerialOpen at a speed termios lacks", lgSerialOpen("/dev/ttyS0", 1234, 0),
      LG_BAD_SERIAL_SPEED);
  row("lgSerialOpen with flags", lgSerialOpen("/dev/ttyS0", 9600, 1), LG_BAD_SERIAL_FLAGS);
  row("lgSerialOpen: no serial node opens", lgSerialOpen("/dev/ttyS0", 9600, 0),
      LG_SERIAL_OPEN_FAILED);
  row("lgSerialClose of no handle", lgSerialClose(0), LG_BAD_HANDLE);
  /* Handle 0 is no serial handle either; the code expected shows that the parameter is judged
     before the handle. */
  row("lgSerialWriteByte past 0xff", lgSerialWriteByte(0, 256), LG_BAD_SERIAL_PARAM);
  row("lgSerialReadByte of no handle", lgSerialReadByte(0), LG_BAD_HANDLE);
  row("lgSerialWrite of no bytes", lgSerialWrite(0, "x", 0), LG_BAD_SERIAL_PARAM);
  row("lgSerialRead of no handle", lgSerialRead(0, bytes, 1), LG_BAD_HANDLE);
  row("lgSerialDataAvailable of no handle", lgSerialDataAvailable(0), LG_BAD_HANDLE);

  row("lgNotifyOpen: no pipe can be made", lgNotifyOpen(), LG_BAD_PATHNAME);
  row("lgNotifyOpenWithSize: no pipe can be made", lgNotifyOpenWithSize(4096), LG_BAD_PATHNAME);
  row("lgNotifyOpenInBand: no handle to give", lgNotifyOpenInBand(1), LG_NO_MEMORY);
  lgNotifyCloseOrphans(0, -1);
  row("lgNotifyResume of no handle", lgNotifyResume(0), LG_BAD_HANDLE);
  row("lgNotifyPause of no handle", lgNotifyPause(0), LG_BAD_HANDLE);
  row("lgNotifyClose of no handle", lgNotifyClose(0), LG_BAD_HANDLE);
}

static void utility_rows(void) {
  char name[64];
  uint64_t value = 7;
  const uint64_t before = lguTimestamp();
  lguSleep(0.25);
  const uint64_t after = lguTimestamp();
  const double seconds = lguTime();
  row("lguSleep(0.25) takes 250 ms of the board's clock", after - before >= 250000000ULL, 1);
  row("lguTime is lguTimestamp in seconds", seconds * 1e9 >= (double)after, 1);
  /* Called ahead of the row: as an argument beside strlen(name) it could run after it, since C
     leaves the order of arguments open. */
  const int copied = lguSbcName(name, sizeof name);
  row("lguSbcName counts the terminator", copied, (long long)strlen(name) + 1);
  row("lguSbcName: the name says simulated", strstr(name, "simulated") != NULL, 1);
  row("lguSbcName into no buffer", lguSbcName(NULL, 8), 0);
  row("lguVersion", lguVersion(), 0x00020200);
  row("lguGetInternal of the minimum delay", lguGetInternal(LG_CFG_ID_MIN_DELAY, &value), LG_OKAY);
  /* value began as 7, so 10 comes from the call. */
  row("lguGetInternal: lgpio's default minimum delay", (long long)value, 10);
  row("lguSetInternal of a delay past 1000", lguSetInternal(LG_CFG_ID_MIN_DELAY, 1001),
      LG_BAD_CONFIG_VALUE);
  row("lguSetInternal of the debug level", lguSetInternal(LG_CFG_ID_DEBUG_LEVEL, 4), LG_OKAY);
  lguGetInternal(LG_CFG_ID_DEBUG_LEVEL, &value);
  /* 4 with bit 0 set is 5. */
  row("lguSetInternal: the debug level keeps bit 0", (long long)value, 5);
  row("lguGetInternal of an unknown item", lguGetInternal(99, &value), LG_BAD_CONFIG_ID);
  /* value was 5 from the debug level, so the 0 was written by the call that failed. */
  row("lguGetInternal of an unknown item gives 0", (long long)value, 0);
  text_row("lguErrorText of a known code", lguErrorText(LG_BAD_HANDLE), "unknown handle");
  text_row("lguErrorText of another", lguErrorText(LG_BAD_SERVO_WIDTH), "bad servo pulsewidth");
  text_row("lguErrorText of no code", lguErrorText(1), "unknown error");
  {
    char cwd[LG_MAX_PATH];
    const char *work = lguGetWorkDir();
    /* A copy, since the pointer may lead to the library's own buffer: had lguSetWorkDir changed
       that, comparing it with itself would still hold. */
    snprintf(cwd, sizeof cwd, "%s", work);
    lguSetWorkDir("/");
    text_row("lguSetWorkDir once the directory is known changes nothing", lguGetWorkDir(), cwd);
    text_row("lguGetConfigDir without LG_CD: the working directory", lguGetConfigDir(), cwd);
    lguSetConfigDir("/");
    text_row("lguSetConfigDir once known changes nothing", lguGetConfigDir(), cwd);
  }
  {
    pthread_t *thread = lgThreadStart(idle_thread, NULL);
    row("lgThreadStart gives a thread", thread != NULL, 1);
    lgThreadStop(thread);
  }
}

int main(void) {
  /* gpio_rows comes first: it expects to be given handle 0, and it leaves the expander as i2c_rows
     expects it. */
  gpio_rows();
  i2c_rows();
  spi_rows();
  serial_and_notify_rows();
  utility_rows();
  printf("%d rows, %d failed\n", rows, failed);
  return failed == 0 ? 0 : 1;
}
