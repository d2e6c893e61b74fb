/* lgpio's API, declared for the simulated board. On a Raspberry Pi the real
 * liblgpio and its own header take this file's place; the prototypes,
 * types, struct layouts, constants and error codes here match that library
 * so the same program source builds against both, and a program built
 * against the real one runs on the board's liblgpio.so.1. */
#ifndef LGPIO_SIM_LGPIO_H
#define LGPIO_SIM_LGPIO_H

#include <pthread.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Edge flags of an alert claim. */
#define LG_RISING_EDGE 1
#define LG_FALLING_EDGE 2
#define LG_BOTH_EDGES 3

/* Line flags of a claim. */
#define LG_SET_ACTIVE_LOW 4
#define LG_SET_OPEN_DRAIN 8
#define LG_SET_OPEN_SOURCE 16
#define LG_SET_PULL_UP 32
#define LG_SET_PULL_DOWN 64
#define LG_SET_PULL_NONE 128
#define LG_SET_REALTIME_CLOCK 256
#define LG_SET_INPUT 512
#define LG_SET_OUTPUT 1024

/* Bits of a line's flags in lgLineInfo_t: the kernel's, then (shifted by
 * 8) lgpio's own claim of the line through the handle asked. */
#define LG_GPIO_IS_KERNEL 1
#define LG_GPIO_IS_OUTPUT 2
#define LG_GPIO_IS_ACTIVE_LOW 4
#define LG_GPIO_IS_OPEN_DRAIN 8
#define LG_GPIO_IS_OPEN_SOURCE 16
#define LG_GPIO_IS_PULL_UP 32
#define LG_GPIO_IS_PULL_DOWN 64
#define LG_GPIO_IS_PULL_NONE 128
#define LG_GPIO_IS_INPUT 65536
#define LG_GPIO_IS_RISING_EDGE 131072
#define LG_GPIO_IS_FALLING_EDGE 262144
#define LG_GPIO_IS_REALTIME_CLOCK 524288

/* Sizes of the text fields of the chip and line information. */
#define LG_GPIO_LABEL_LEN 32
#define LG_GPIO_NAME_LEN 32
#define LG_GPIO_USER_LEN 32

#define LG_LOW 0
#define LG_HIGH 1
#define LG_TIMEOUT 2 /* the level of a watchdog's report */

/* The library's version, as lguVersion gives it: 0.2.2.0. */
#define LGPIO_VERSION 0x00020200

/* What lgTxBusy and lgTxRoom ask about. */
#define LG_TX_PWM 0
#define LG_TX_WAVE 1

/* The longest debounce and watchdog times, in microseconds. */
#define LG_MAX_MICS_DEBOUNCE 5000000
#define LG_MAX_MICS_WATCHDOG 300000000

/* lguGetInternal and lguSetInternal's items. */
#define LG_CFG_ID_DEBUG_LEVEL 0
#define LG_CFG_ID_MIN_DELAY 1

#define LG_MAX_PATH 1024

/* lgI2cZip's commands. */
#define LG_I2C_END 0
#define LG_I2C_ESC 1
#define LG_I2C_ADDR 2
#define LG_I2C_FLAGS 3
#define LG_I2C_READ 4
#define LG_I2C_WRITE 5
#define LG_I2C_RDRW_IOCTL_MAX_MSGS 42
#define LG_MAX_I2C_ADDR 0x7F

/* Error codes. */
#define LG_OKAY 0
#define LG_BAD_PATHNAME -3
#define LG_NO_HANDLE -4
#define LG_BAD_HANDLE -5
#define LG_NOT_PERMITTED -7
#define LG_BAD_TX_TYPE -10
#define LG_NO_MEMORY -18
#define LG_I2C_OPEN_FAILED -26
#define LG_SERIAL_OPEN_FAILED -27
#define LG_SPI_OPEN_FAILED -28
#define LG_BAD_I2C_BUS -29
#define LG_BAD_I2C_ADDR -30
#define LG_BAD_I2C_FLAGS -32
#define LG_BAD_SERIAL_FLAGS -34
#define LG_BAD_SERIAL_SPEED -37
#define LG_BAD_I2C_PARAM -39
#define LG_BAD_SERIAL_PARAM -40
#define LG_I2C_WRITE_FAILED -41
#define LG_I2C_READ_FAILED -42
#define LG_BAD_SPI_COUNT -43
#define LG_SERIAL_READ_NO_DATA -46
#define LG_SPI_XFER_FAILED -48
#define LG_BAD_POINTER -49
#define LG_TOO_MANY_SEGS -52
#define LG_BAD_I2C_SEG -53
#define LG_BAD_SMBUS_CMD -54
#define LG_BAD_I2C_WLEN -55
#define LG_BAD_I2C_RLEN -56
#define LG_BAD_I2C_CMD -57
#define LG_BAD_EVENT_REQUEST -72
#define LG_BAD_GPIO_NUMBER -73
#define LG_BAD_GROUP_SIZE -74
#define LG_BAD_READ -76
#define LG_BAD_WRITE -77
#define LG_CANNOT_OPEN_CHIP -78
#define LG_GPIO_BUSY -79
#define LG_GPIO_NOT_ALLOCATED -80
#define LG_NOT_A_GPIOCHIP -81
#define LG_NOT_ENOUGH_MEMORY -82
#define LG_UNEGPECTED_ERROR -85 /* lgpio's own spelling */
#define LG_BAD_PWM_MICROS -86
#define LG_NOT_GROUP_LEADER -87
#define LG_BAD_GPIOCHIP -89
#define LG_BAD_CONFIG_VALUE -92
#define LG_TX_QUEUE_FULL -96
#define LG_BAD_CONFIG_ID -97
#define LG_BAD_DEBOUNCE_MICS -98
#define LG_BAD_WATCHDOG_MICS -99
#define LG_BAD_SERVO_FREQ -100
#define LG_BAD_SERVO_WIDTH -101
#define LG_BAD_PWM_FREQ -102
#define LG_BAD_PWM_DUTY -103
#define LG_GPIO_NOT_AN_OUTPUT -104
#define LG_INVALID_GROUP_ALERT -105

typedef struct lgChipInfo_s {
  uint32_t lines;
  char name[LG_GPIO_NAME_LEN];   /* the kernel's name, gpiochipN */
  char label[LG_GPIO_LABEL_LEN]; /* the driver's label, e.g. pinctrl-rp1 */
} lgChipInfo_t, *lgChipInfo_p;

typedef struct lgLineInfo_s {
  uint32_t offset;
  uint32_t lFlags;             /* LG_GPIO_IS_* bits */
  char name[LG_GPIO_NAME_LEN]; /* from the device tree; may be empty */
  char user[LG_GPIO_USER_LEN]; /* the consumer that holds the line; may be empty */
} lgLineInfo_t, *lgLineInfo_p;

typedef struct {
  uint64_t timestamp; /* ns, CLOCK_MONOTONIC */
  uint8_t chip;       /* the number given to lgGpiochipOpen */
  uint8_t gpio;       /* line offset */
  uint8_t level;      /* 0 low, 1 high, 2 watchdog */
  uint8_t flags;      /* always 0 */
} lgGpioReport_t;

typedef struct lgGpioAlert_s {
  lgGpioReport_t report;
  int nfyHandle;
} lgGpioAlert_t, *lgGpioAlert_p;

typedef void (*lgGpioAlertsFunc_t)(int num_alerts, lgGpioAlert_p alerts, void *userdata);

/* One step of a wave: the levels of the group's lines (bits, under mask),
 * then a wait of delay microseconds. */
typedef struct lgPulse_s {
  uint64_t bits;
  uint64_t mask;
  int64_t delay;
} lgPulse_t, *lgPulse_p;

/* One segment of lgI2cSegments, laid out as the kernel's i2c_msg. */
typedef struct {
  uint16_t addr;
  uint16_t flags; /* 1: a read */
  uint16_t len;
  uint8_t *buf;
} lgI2cMsg_t;

typedef void *(lgThreadFunc_t)(void *);

/* GPIO chips and lines. */
int lgGpiochipOpen(int gpioDev);
int lgGpiochipClose(int handle);
int lgGpioGetChipInfo(int handle, lgChipInfo_p chipInfo);
int lgGpioGetLineInfo(int handle, int gpio, lgLineInfo_p lineInfo);
int lgGpioGetMode(int handle, int gpio);
int lgGpioSetUser(int handle, const char *gpiouser);
int lgGpioSetBannedState(int handle, int gpio, int banned);

int lgGpioClaimInput(int handle, int lFlags, int gpio);
int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level);
int lgGpioClaimAlert(int handle, int lFlags, int eFlags, int gpio, int nfyHandle);
int lgGpioFree(int handle, int gpio);
int lgGpioRead(int handle, int gpio);
int lgGpioWrite(int handle, int gpio, int level);

int lgGroupClaimInput(int handle, int lFlags, int count, const int *gpios);
int lgGroupClaimOutput(int handle, int lFlags, int count, const int *gpios, const int *levels);
int lgGroupFree(int handle, int gpio);
int lgGroupRead(int handle, int gpio, uint64_t *groupBits);
int lgGroupWrite(int handle, int gpio, uint64_t groupBits, uint64_t groupMask);

int lgGpioSetDebounce(int handle, int gpio, int debounce_us);
int lgGpioSetWatchdog(int handle, int gpio, int watchdog_us);
int lgGpioSetAlertsFunc(int handle, int gpio, lgGpioAlertsFunc_t cbf, void *userdata);
void lgGpioSetSamplesFunc(lgGpioAlertsFunc_t cbf, void *userdata);

/* Transmitted waveforms. */
int lgTxPulse(int handle, int gpio, int pulseOn, int pulseOff, int pulseOffset, int pulseCycles);
int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset,
            int pwmCycles);
int lgTxServo(int handle, int gpio, int pulseWidth, int servoFrequency, int servoOffset,
              int servoCycles);
int lgTxWave(int handle, int gpio, int count, lgPulse_p pulses);
int lgTxBusy(int handle, int gpio, int kind);
int lgTxRoom(int handle, int gpio, int kind);

/* Notification pipes. */
int lgNotifyOpen(void);
int lgNotifyOpenWithSize(int pipeSize);
int lgNotifyOpenInBand(int fd);
void lgNotifyCloseOrphans(int slot, int fd);
int lgNotifyResume(int handle);
int lgNotifyPause(int handle);
int lgNotifyClose(int handle);

/* I2C. */
int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags);
int lgI2cClose(int handle);
int lgI2cWriteQuick(int handle, int bitVal);
int lgI2cWriteByte(int handle, int byteVal);
int lgI2cReadByte(int handle);
int lgI2cWriteByteData(int handle, int i2cReg, int byteVal);
int lgI2cWriteWordData(int handle, int i2cReg, int wordVal);
int lgI2cReadByteData(int handle, int i2cReg);
int lgI2cReadWordData(int handle, int i2cReg);
int lgI2cProcessCall(int handle, int i2cReg, int wordVal);
int lgI2cWriteBlockData(int handle, int i2cReg, const char *txBuf, int count);
int lgI2cReadBlockData(int handle, int i2cReg, char *rxBuf);
int lgI2cBlockProcessCall(int handle, int i2cReg, char *ioBuf, int count);
int lgI2cReadI2CBlockData(int handle, int i2cReg, char *rxBuf, int count);
int lgI2cWriteI2CBlockData(int handle, int i2cReg, const char *txBuf, int count);
int lgI2cReadDevice(int handle, char *rxBuf, int count);
int lgI2cWriteDevice(int handle, const char *txBuf, int count);
int lgI2cSegments(int handle, lgI2cMsg_t *segs, int count);
int lgI2cZip(int handle, const char *txBuf, int txCount, char *rxBuf, int rxCount);

/* Serial links. */
int lgSerialOpen(const char *serDev, int serBaud, int serFlags);
int lgSerialClose(int handle);
int lgSerialWriteByte(int handle, int byteVal);
int lgSerialReadByte(int handle);
int lgSerialWrite(int handle, const char *txBuf, int count);
int lgSerialRead(int handle, char *rxBuf, int count);
int lgSerialDataAvailable(int handle);

/* SPI. */
int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags);
int lgSpiClose(int handle);
int lgSpiRead(int handle, char *rxBuf, int count);
int lgSpiWrite(int handle, const char *txBuf, int count);
int lgSpiXfer(int handle, const char *txBuf, char *rxBuf, int count);

/* Threads. */
pthread_t *lgThreadStart(lgThreadFunc_t f, void *userdata);
void lgThreadStop(pthread_t *pth);

/* Utilities. */
uint64_t lguTimestamp(void);
double lguTime(void);
void lguSleep(double sleepSecs);
int lguSbcName(char *rxBuf, int count);
int lguVersion(void);
int lguGetInternal(int cfgId, uint64_t *cfgVal);
int lguSetInternal(int cfgId, uint64_t cfgVal);
const char *lguErrorText(int error);
void lguSetWorkDir(const char *dirPath);
const char *lguGetWorkDir(void);
void lguSetConfigDir(const char *dirPath);
const char *lguGetConfigDir(void);

#ifdef __cplusplus
}
#endif

#endif
