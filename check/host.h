// What the check reads beside lgpio to explain a failure: the board's
// model in /proc/cpuinfo and the device nodes under /dev. Built against the
// simulated board, CAT9555_CHECK_ROOT names a directory that stands for /
// here, so that tests can give it a Pi's files.
#pragma once

#include <cstddef>

// Whether a line of /proc/cpuinfo contains "Pi 5" (the program's rule);
// model gets the model line's text ("Raspberry Pi 4 Model B Rev 1.5"), or
// an empty string.
bool Host_is_pi5(char* model, size_t size);

enum Node_state { node_missing, node_closed, node_usable };

// Whether /dev/NAME exists, and whether this user may read and write it.
Node_state Host_node(const char* name);
