// The boot configuration's dtoverlay= lines: the firmware loads each
// overlay named there at boot, and an overlay can take GPIO 4 or bind a
// kernel driver to an I2C address. /boot/firmware/config.txt, or
// /boot/config.txt on an older system.
#pragma once

struct Boot_line {
  int number;     // 1 for the file's first line; 0: none found
  char text[96];  // the line as written, without its end
  char file[40];  // the file it is in
};

// The first dtoverlay= line whose parameters name the address ("0x27"):
// whatever its overlay, the kernel binds a driver there (an overlay's own
// default address is none of these); number 0 when none.
Boot_line Boot_overlay_for(const char* address);

// The first dtoverlay= line whose overlay takes GPIO 4 by default on this
// model (pi4: a BCM2711 board, pi5: a Pi 5), its pin parameter not moving
// it elsewhere; number 0 when none.
Boot_line Boot_overlay_on_gpio4(bool pi4, bool pi5);
