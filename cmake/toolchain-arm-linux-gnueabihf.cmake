# Cross build for the Pi's 32-bit ARM with Debian's g++-arm-linux-gnueabihf.
set(cross_triple arm-linux-gnueabihf)
set(cross_processor arm)
set(cross_qemu qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
