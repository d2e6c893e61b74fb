#!/bin/sh
# Whether PREFIX is one `make install` works under (tools/prefix.sh), before
# anything is configured or built.
#
#   tools/install-prefix-ok.sh WHAT PREFIX
. "$(dirname "$0")/prefix.sh"
check_prefix "$1" "$2" || exit 2
