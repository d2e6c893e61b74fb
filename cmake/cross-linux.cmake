# What both cross builds share. The toolchain file that includes this sets
# cross_triple (Debian's name of the target), cross_processor and cross_qemu.
# It links the simulated board (there is no liblgpio for the target here),
# and everything runs under qemu-user, so no binfmt_misc registration is
# needed: the test binaries, linked statically, through cmake/qemu-run with
# qemu's library prefix off (-L /); the program, linked dynamically, with
# the cross sysroot as its prefix (CAT9555_PROGRAM_EMULATOR below).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})

set(CMAKE_C_COMPILER ${cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Through cmake/qemu-run, so that a test binary that executes itself again
# (gtest's death tests) runs under qemu again.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/qemu-run ${cross_qemu} /usr/${cross_triple})
# For the process-level tests, which start the program itself: qemu alone
# (a shell script in between could not start under their file limit).
set(CAT9555_PROGRAM_EMULATOR ${cross_qemu} -L /usr/${cross_triple})
set(CAT9555_BOARD SIM CACHE STRING "lgpio to link: AUTO, HARDWARE (liblgpio) or SIM (simulated board)")
