# Loaded by cpack: the package is meant to be built on the Pi, linking the
# real liblgpio.
if(CPACK_CAT9555_BOARD STREQUAL "SIM")
  message(WARNING "cat9555: this package's program is linked against the simulated board "
    "(sim/), not liblgpio: it cannot drive the expander. Build the package on the Pi, "
    "with liblgpio-dev installed.")
endif()
