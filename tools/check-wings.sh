#!/bin/sh
# The include rules of the project's C++ files, run by `make lint`:
#   - the simulated board's files stand in wings, folders of sim/ in this
#     order from the lowest up; a file includes files of its own wing and of
#     the wings below it only, so that the wings form a DAG;
#   - sim/include/ (lgpio's header and the board's back doors) includes
#     nothing of the board's own files;
#   - the program, the check and the panel include nothing of sim/: they
#     reach the board through lgpio's header (the panel through the board's
#     control language and its events);
#   - one style: a project file is included by its path from the project's
#     root ("sim/time/scheduler.h", "src/lgpio.h"), lgpio's and the board's
#     public headers as system headers (<lgpio.h>, <lgpio_sim.h>).
# Prints each file and line that breaks a rule; exits 1 if any does.
set -eu
cd "$(dirname "$0")/.."

WINGS="files hardware records scenario time control board lgpio"

find sim src check panel tests bench \( -name '*.h' -o -name '*.cpp' \) -type f | sort |
  xargs grep -Hn '^[[:space:]]*#[[:space:]]*include' /dev/null |
  awk -v wings="$WINGS" '
    BEGIN {
      n = split(wings, order, " ")
      rank["include"] = 0
      for (i = 1; i <= n; i++) rank[order[i]] = i
      faults = 0
    }
    function fault(message) {
      print where ": " message
      faults++
    }
    {
      colon = index($0, ":")
      file = substr($0, 1, colon - 1)
      rest = substr($0, colon + 1)
      colon = index(rest, ":")
      where = file ":" substr(rest, 1, colon - 1)
      line = substr(rest, colon + 1)
      own = ""
      split(file, parts, "/")
      if (parts[1] == "sim") {
        own = parts[2]
        if (!(own in rank) || parts[3] == "") {
          if (!(file in told)) fault("stands in no wing of sim/ (" wings ")")
          told[file] = 1
          next
        }
      }
      if (line !~ /"/) next  # a system header
      split(line, quoted, "\"")
      path = quoted[2]
      if (path !~ /\//) {
        fault("includes \"" path "\": name a project file by its path from the root")
        next
      }
      if (path == "sim/include/lgpio.h" || path == "sim/include/lgpio_sim.h" ||
          path ~ /^(lgpio|lgpio_sim)\.h$/) {
        fault("includes " path ": lgpio'\''s and the board'\''s public headers are <lgpio.h> and <lgpio_sim.h>")
        next
      }
      split(path, target, "/")
      if (target[1] != "sim") next
      if (parts[1] == "src" || parts[1] == "check" || parts[1] == "panel") {
        fault("includes " path ": " parts[1] "/ reaches the board through <lgpio.h> only")
        next
      }
      if (own == "") next  # tests and benchmarks may include any wing
      wing = target[2]
      if (!(wing in rank) || wing == "include") {
        fault("includes " path ", of no wing of sim/")
      } else if (rank[wing] > rank[own]) {
        fault("includes " path ", of the wing " wing ", which stands above its own (" own ")")
      }
    }
    END {
      if (faults > 0) {
        print faults " include(s) break the rules; the wings from the lowest up: " wings
        exit 1
      }
    }'
