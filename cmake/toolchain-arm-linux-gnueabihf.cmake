# Cross build for arm-linux-gnueabihf with Debian's g++-arm-linux-gnueabihf,
# linking the simulated board (there is no liblgpio for this target here).
# Tests run under qemu-user (Debian's qemu-user) with the cross sysroot as
# its library prefix, so no binfmt_misc registration is needed.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Through cmake/qemu-run, so that a test binary that executes itself again
# (gtest's death tests) runs under qemu again.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu-run qemu-arm /usr/arm-linux-gnueabihf)
# For the process-level tests, which start the program itself: qemu alone
# (a shell script in between could not start under their file limit).
set(CAT9555_PROGRAM_EMULATOR qemu-arm -L /usr/arm-linux-gnueabihf)
set(CAT9555_BOARD SIM CACHE STRING "lgpio to link: AUTO, HARDWARE (liblgpio) or SIM (simulated board)")
