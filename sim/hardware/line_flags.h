// Line flags as lgpio hands them to the kernel's line request, and the
// rules by which the kernel's GPIO character device refuses a request
// (gpiolib-cdev's flag validation). lgpio translates only the bits it
// knows, so any other bit of a caller's flags never reaches the kernel.
#pragma once

namespace sim {

// Whether the kernel takes a request with these flags (lgpio's bits, with
// the direction, LG_SET_INPUT or LG_SET_OUTPUT, that lgpio adds).
bool kernel_accepts(int flags);

}  // namespace sim
