// What the check reads beside lgpio to explain a failure: the board's
// model in /proc/cpuinfo, the device nodes under /dev, the I2C devices and
// adapter under /sys and the boot configuration. Built against the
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

// Up to size - 1 bytes of the file at path (under the root) into text,
// ending in a NUL; how many, or -1 when it does not open.
int Host_read(const char* path, char* text, int size);
// The last part of what the symbolic link at path points to ("pca953x"
// for .../drivers/pca953x) into name; false when it is not a link.
bool Host_link_name(const char* path, char* name, int size);
// The path under the root, as the check opens it; false when it does not
// fit.
bool Host_path(const char* path, char* out, size_t size);
