#!/bin/sh
# Renders a timing diagram of the program on the simulated board: a short
# run in virtual time with the default loopback wiring, its waveform dump
# (LGPIO_SIM_VCD) turned into gnuplot data, drawn into a PNG.
#
#   tools/picture.sh [PROGRAM] [PNG]
#
# PROGRAM defaults to build/picture/src/cat9555, PNG to build/picture/timing.png
# (`make picture`; `make docs-picture` copies it to docs/timing.png).
set -eu

program=${1:-build/picture/src/cat9555}
png=${2:-build/picture/timing.png}
seconds=3.5

command -v gnuplot >/dev/null || { echo "picture: gnuplot is missing (apt-get install gnuplot-nox)" >&2; exit 1; }
[ -x "$program" ] || { echo "picture: no program at $program (build it first)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf 'clock virtual\nat %s end\n' "$seconds" > "$work/scenario"
LGPIO_SIM_SCENARIO="$work/scenario" LGPIO_SIM_VCD="$work/run.vcd" "$program" > "$work/out" 2> "$work/err" || {
  echo "picture: $program failed:" >&2
  cat "$work/err" >&2
  exit 1
}

# The dump as gnuplot data, times in seconds:
#   p0.dat, p1.dat   a bus: its outline as line segments, and labels.dat
#   INT.dat, GPIO4.dat   steps: time level
#   writes.dat, reads.dat   transfers: time register value
awk -v dir="$work" '
  # A byte is written bit by bit: name [0] .. name [7].
  function byte(n,   i, v) {
    v = 0
    for (i = 7; i >= 0; i--) {
      if (bit[n, i] == "x") return "xx"
      v = v * 2 + bit[n, i]
    }
    return sprintf("%02x", v)
  }
  # The ports as they stand at the end of a time stamp.
  function ports(   p, n, b) {
    for (p = 0; p < 2; p++) {
      n = "p" p; b = byte(n)
      if (b != shown[n]) { shown[n] = b; count[n]++; at[n, count[n]] = now; value[n, count[n]] = b }
    }
  }
  function seconds(us) { return us / 1e6 }
  function segment(f, x1, y1, x2, y2) { print x1, y1 > f; print x2, y2 > f; print "" > f }
  $1 == "$var" { name[$4] = $5; index_of[$4] = ($6 ~ /^\[/) ? substr($6, 2, length($6) - 2) : -1; next }
  $1 == "$enddefinitions" { body = 1; next }
  !body { next }
  /^#/ { if (started) ports(); started = 1; now = substr($1, 2) + 0; next }
  /^[01x]/ {
    id = substr($1, 2); n = name[id]; v = substr($1, 1, 1)
    if (index_of[id] >= 0) { bit[n, index_of[id]] = v; next }
    if (n == "INT" || n == "GPIO4") print seconds(now), v > (dir "/" n ".dat")
    if (n == "INT" || n == "GPIO4") last[n] = v
    if (v == "1" && n == "i2c_write") print seconds(now), byte("i2c_reg"), byte("i2c_value") > (dir "/writes.dat")
    if (v == "1" && n == "i2c_read") print seconds(now), byte("i2c_reg"), byte("i2c_value") > (dir "/reads.dat")
  }
  END {
    ports()
    print seconds(now), last["INT"] > (dir "/INT.dat")
    print seconds(now), last["GPIO4"] > (dir "/GPIO4.dat")
    # A bus is two lines that cross where its value changes.
    w = 0.012; h = 0.3
    for (p = 0; p < 2; p++) {
      n = "p" p; y = (p == 0) ? 5 : 4; f = dir "/" n ".dat"
      for (i = 1; i <= count[n]; i++) {
        a = seconds(at[n, i]); b = (i < count[n]) ? seconds(at[n, i + 1]) : seconds(now)
        left = (i == 1) ? a : a + w / 2; right = (i < count[n]) ? b - w / 2 : b
        segment(f, left, y + h, right, y + h)
        segment(f, left, y - h, right, y - h)
        if (i < count[n]) {
          segment(f, right, y + h, b + w / 2, y - h)
          segment(f, right, y - h, b + w / 2, y + h)
        }
        print (a + b) / 2, y, "0x" value[n, i] > (dir "/labels.dat")
      }
    }
  }
' "$work/run.vcd"

# Labels: the writes, those within 50 ms of each other on one label, and
# the reads that brought a new value of port 1.
awk '{ text = $2 "←" $3 }
     NR > 1 && $1 - first < 0.05 { label = label "," text; next }
     NR > 1 { print first, label }
     { first = $1; label = text }
     END { if (NR > 0) print first, label }' "$work/writes.dat" > "$work/write_labels.dat"
awk 'BEGIN { last = "" } $2 == "01" && $3 != last { print $1, $2 "→" $3; last = $3 }' \
  "$work/reads.dat" > "$work/read_labels.dat"

mkdir -p "$(dirname "$png")"
gnuplot <<GNUPLOT
set terminal pngcairo size 1100,520 font "Sans,10"
set output "$png"
set title "cat9555 on the simulated board: ${seconds} s of virtual time, port 0 wired to port 1"
set xlabel "time (s)"
set xrange [0:$seconds]
set yrange [-0.6:5.7]
set ytics ("port 0" 5, "port 1" 4, "INT" 2.9, "GPIO 4" 1.9, "I2C writes" 1.1, "I2C reads" 0.1)
set grid xtics lc rgb "#dddddd"
set key off
set border 1
set tics nomirror
set ytics scale 0
dir = "$work"
plot \
  dir."/p0.dat" with lines lw 1.5 lc rgb "#1f5fa0", \
  dir."/p1.dat" with lines lw 1.5 lc rgb "#1f5fa0", \
  dir."/labels.dat" using 1:2:3 with labels font "Sans,9", \
  dir."/INT.dat" using 1:(\$2 * 0.6 + 2.6) with steps lw 1.5 lc rgb "#b03030", \
  dir."/GPIO4.dat" using 1:(\$2 * 0.6 + 1.6) with steps lw 1.5 lc rgb "#b07030", \
  dir."/writes.dat" using 1:(0.8):(0):(0.6) with vectors nohead lw 1.5 lc rgb "#207020", \
  dir."/write_labels.dat" using 1:(1.2):2 \
    with labels left offset 0.5,0 font "Sans,8", \
  dir."/reads.dat" using 1:(-0.2):(0):(0.6) with vectors nohead lw 0.5 lc rgb "#606060", \
  dir."/read_labels.dat" using 1:(0.55):2 with labels left offset 0.5,0 font "Sans,8"
GNUPLOT
echo "picture: $png"
