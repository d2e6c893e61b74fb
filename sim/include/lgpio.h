/* The part of the lgpio API that this project uses, declared for the
 * simulated board. On a Raspberry Pi the real liblgpio and its own header
 * take this file's place; the prototypes, types, constants and error codes
 * here match that library so the same program source builds against both. */
#ifndef LGPIO_SIM_LGPIO_H
#define LGPIO_SIM_LGPIO_H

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

/* Error codes. */
#define LG_OKAY 0
#define LG_NO_HANDLE -4
#define LG_BAD_HANDLE -5
#define LG_NOT_PERMITTED -7
#define LG_NO_MEMORY -18
#define LG_I2C_OPEN_FAILED -26
#define LG_SPI_OPEN_FAILED -28
#define LG_BAD_I2C_BUS -29
#define LG_BAD_I2C_ADDR -30
#define LG_BAD_I2C_FLAGS -32
#define LG_BAD_I2C_PARAM -39
#define LG_I2C_WRITE_FAILED -41
#define LG_I2C_READ_FAILED -42
#define LG_BAD_SPI_COUNT -43
#define LG_SPI_XFER_FAILED -48
#define LG_BAD_POINTER -49
#define LG_BAD_EVENT_REQUEST -72
#define LG_BAD_GPIO_NUMBER -73
#define LG_BAD_READ -76
#define LG_BAD_WRITE -77
#define LG_CANNOT_OPEN_CHIP -78
#define LG_GPIO_BUSY -79
#define LG_GPIO_NOT_ALLOCATED -80
#define LG_NOT_A_GPIOCHIP -81
#define LG_NOT_ENOUGH_MEMORY -82
#define LG_UNEGPECTED_ERROR -85 /* lgpio's own spelling */
#define LG_BAD_PWM_MICROS -86
#define LG_BAD_GPIOCHIP -89
#define LG_TX_QUEUE_FULL -96
#define LG_BAD_PWM_FREQ -102
#define LG_BAD_PWM_DUTY -103
#define LG_GPIO_NOT_AN_OUTPUT -104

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

int lgGpiochipOpen(int gpioDev);
int lgGpiochipClose(int handle);
int lgGpioGetChipInfo(int handle, lgChipInfo_p chipInfo);
int lgGpioGetLineInfo(int handle, int gpio, lgLineInfo_p lineInfo);

int lgGpioClaimInput(int handle, int lFlags, int gpio);
int lgGpioClaimOutput(int handle, int lFlags, int gpio, int level);
int lgGpioClaimAlert(int handle, int lFlags, int eFlags, int gpio, int nfyHandle);
int lgGpioFree(int handle, int gpio);
int lgGpioRead(int handle, int gpio);
int lgGpioWrite(int handle, int gpio, int level);
void lgGpioSetSamplesFunc(lgGpioAlertsFunc_t cbf, void *userdata);

int lgI2cOpen(int i2cDev, int i2cAddr, int i2cFlags);
int lgI2cClose(int handle);
int lgI2cReadByte(int handle);
int lgI2cReadByteData(int handle, int i2cReg);
int lgI2cWriteByteData(int handle, int i2cReg, int byteVal);

int lgSpiOpen(int spiDev, int spiChan, int spiBaud, int spiFlags);
int lgSpiWrite(int handle, const char *txBuf, int count);

int lgTxPwm(int handle, int gpio, float pwmFrequency, float pwmDutyCycle, int pwmOffset,
            int pwmCycles);

void lguSleep(double sleepSecs);
const char *lguErrorText(int error);
uint64_t lguTimestamp(void);

#ifdef __cplusplus
}
#endif

#endif
