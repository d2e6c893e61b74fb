# cmake -DSOURCE=... -DWORK=... -DGENERATOR=... -DCXX=... -P auto_board.cmake
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/pi-model" "Raspberry Pi 4 Model B Rev 1.5")
file(WRITE "${WORK}/pc-model" "QEMU Virtual Machine")

set(failures "")

# Configures in WORK/NAME with the model file and the extra arguments;
# sets status and output (both streams) in the caller.
function(configure name model)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/${name}" -G "${GENERATOR}"
      -DCMAKE_CXX_COMPILER=${CXX} -DCAT9555_TESTS=OFF
      -DCAT9555_PI_MODEL_FILES=${WORK}/${model}
      # liblgpio out of reach, even on a Pi that has it installed.
      -DCMAKE_FIND_ROOT_PATH=${WORK}/nothing -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
      -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
      ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(status "${result}" PARENT_SCOPE)
  set(output "${out}${err}" PARENT_SCOPE)
endfunction()

macro(failed what)
  string(APPEND failures "${what}\n--- its output:\n${output}\n")
endmacro()

set(line " cat9555: this is a Raspberry Pi, but liblgpio is not installed: sudo apt install liblgpio-dev (from Raspberry Pi OS's archive, archive.raspberrypi.com), or CAT9555_BOARD=SIM to build for the simulated board on purpose\n")
set(simulated "cat9555: linking the simulated board (sim/)")

configure(pi-auto pi-model -DCAT9555_BOARD=AUTO)
if(status EQUAL 0)
  failed("AUTO on a Pi without liblgpio configured")
endif()
string(FIND "${output}" "${line}" at)
if(at EQUAL -1)
  failed("AUTO on a Pi without liblgpio did not say, in one line:\n${line}")
endif()
string(FIND "${output}" "${simulated}" at)
if(NOT at EQUAL -1)
  failed("AUTO on a Pi without liblgpio chose the simulated board")
endif()

configure(pi-sim pi-model -DCAT9555_BOARD=SIM)
string(FIND "${output}" "${simulated}" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  failed("CAT9555_BOARD=SIM on a Pi did not configure with the simulated board")
endif()

configure(pc-auto pc-model -DCAT9555_BOARD=AUTO)
string(FIND "${output}" "${simulated}" at)
if(NOT status EQUAL 0 OR at EQUAL -1)
  failed("AUTO off the Pi did not configure with the simulated board")
endif()

file(REMOVE_RECURSE "${WORK}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "AUTO on a Pi without liblgpio stops with its line; SIM and off-Pi AUTO configure")
