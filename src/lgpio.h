// Board access layer: thin free functions over lgpio for the GPIO chip, its
// lines, the I2C bus, SPI, software PWM and millisecond sleeps. The handles
// are process-wide and hold exactly what lgpio's open calls returned.
#pragma once

#include <cstdint>

extern int32_t Gpio_handle;
extern int32_t I2C_handle;
extern int32_t SPI_handle;

// Probes the board model and opens GPIO chip 4 (Pi 5) or 0 (any other board)
// into Gpio_handle. Where that chip does not open, or is not the header's
// chip (its label), it opens the first chip whose label is the header's
// instead (one line on standard error). Returns 0 when a chip is open, -1
// otherwise, after a status line.
int32_t Lgpio_export();

// The same open of the chip the probe chose, later and without the probe
// or its status line: the number of the chip opened, or -1.
int32_t Lgpio_open_again();

// Mode 1 claims the pin as an output at level 0, mode 0 as an input with
// pull-up; any other mode claims nothing. Always returns 0.
int32_t Lgpio_set_pinmode(int32_t pin, int32_t mode);

// Reads the pin, prints "port:<level>" and returns the low byte of the result.
uint8_t Lgpio_read_pin(int32_t pin);

void Lgpio_write_pin(int32_t pin, int32_t level);

// Opens the device at the 7-bit address on I2C bus 1 into I2C_handle.
void LG_I2C_Init(uint8_t address);

void delay(uint32_t milliseconds);

// Opens /dev/spidev<device>.<channel> into SPI_handle.
void LG_SPI_Init(int32_t device, int32_t channel, int32_t speed);
void LG_SPI_writebyte(uint8_t value);
void LG_SPI_write_bytes(const uint8_t* buffer, int32_t count);

// Starts continuous software PWM on a line of the open GPIO chip.
void LG_PWM(int32_t pin, float frequency, float duty_cycle);
