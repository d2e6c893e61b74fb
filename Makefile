# Builds with CMake under build/, with Ninja where it is installed and CMake's
# default generator where not. `make run` runs the program on the hardware on
# a Pi and on the simulated board elsewhere, and needs only a C++ compiler,
# CMake and make; `make test` runs every test on the simulated board and
# needs GoogleTest too.

CMAKE ?= cmake
CTEST ?= ctest
GENERATOR := $(if $(shell command -v ninja 2>/dev/null),-G Ninja)
# The program alone, without the tests and benchmarks.
PROGRAM_ONLY := -DCAT9555_TESTS=OFF

RUN_DIR := build/run
TEST_DIR := build/test
TSAN_DIR := build/tsan
ASAN_DIR := build/asan
FUZZ_DIR ?= build/fuzz
FUZZ_SECONDS ?= 60
BENCH_SECONDS ?= 60
BENCH_RUNS ?= 3
PANEL_BENCH_SECONDS ?= 20
ARM64_DIR := build/arm64
ARMHF_DIR := build/armhf
PACKAGE_DIR := build/package
PREFIX ?= /usr/local
# How the program watches INT on GPIO 4: ALERT (lgpio's alert thread) or
# LEVEL (GPIO 4 read once a tick), for run, install, package and bench.
CAT9555_INT_WATCH ?= ALERT
WATCH := -DCAT9555_INT_WATCH=$(CAT9555_INT_WATCH)
BENCH_DIR := build/bench
PANEL_DIR := build/panel
# What `make panel` runs on the board, and the scenario it plays (none: the
# default wiring, live).
PROGRAM ?= $(PANEL_DIR)/src/cat9555
SCENARIO ?=

SOURCES := $(wildcard src/*.cpp) $(wildcard sim/*.cpp) $(wildcard panel/*.cpp)

.PHONY: all configure-test run panel test test-tsan test-asan test-arm64 test-armhf fuzz install package bench picture lint clean

all: test

# The build's own output goes to standard error, so that standard output is
# the program's alone.
run:
	@$(CMAKE) -S . -B $(RUN_DIR) $(GENERATOR) -DCAT9555_BOARD=AUTO $(PROGRAM_ONLY) $(WATCH) 1>&2
	@$(CMAKE) --build $(RUN_DIR) --target cat9555 1>&2
	@./$(RUN_DIR)/src/cat9555

# The program on the simulated board inside the board's live panel
# (panel/), full-screen in this terminal; needs ncurses (libncurses-dev).
panel:
	@$(CMAKE) -S . -B $(PANEL_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM $(PROGRAM_ONLY) $(WATCH) 1>&2
	@grep -q '^CAT9555_PANEL:INTERNAL=ON' $(PANEL_DIR)/CMakeCache.txt || \
	  { echo "make panel needs ncurses: sudo apt install libncurses-dev" >&2; exit 1; }
	@$(CMAKE) --build $(PANEL_DIR) --target cat9555 panel 1>&2
	@./$(PANEL_DIR)/panel/panel $(if $(SCENARIO),--scenario $(SCENARIO)) $(PROGRAM)

configure-test:
	$(CMAKE) -S . -B $(TEST_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM -DCAT9555_TESTS=ON

test: configure-test
	$(CMAKE) --build $(TEST_DIR)
	$(CTEST) --test-dir $(TEST_DIR) --output-on-failure -j 4

test-tsan:
	$(CMAKE) -S . -B $(TSAN_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM -DCAT9555_SANITIZE=thread
	$(CMAKE) --build $(TSAN_DIR)
	$(CTEST) --test-dir $(TSAN_DIR) --output-on-failure -j 4

test-asan:
	$(CMAKE) -S . -B $(ASAN_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM -DCAT9555_SANITIZE=address,undefined
	$(CMAKE) --build $(ASAN_DIR)
	$(CTEST) --test-dir $(ASAN_DIR) --output-on-failure -j 4

# libFuzzer (clang, with the address and undefined-behaviour sanitizers)
# over the scenario parser, the control FIFO's command parser and the
# board's playback of scenarios, FUZZ_SECONDS each, from the seed corpus and
# the kept regression inputs. New inputs go to build/fuzz/corpus/; an input
# that fails is left as build/fuzz/TARGET-crash-*, to be kept in
# tests/fuzz/regressions/.
FUZZ_RUN = mkdir -p $(FUZZ_DIR)/corpus/$(1) && ./$(FUZZ_DIR)/tests/fuzz/$(1)_fuzz \
  -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -timeout=10 -rss_limit_mb=1024 \
  -dict=tests/fuzz/scenario.dict -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/$(1)- \
  $(FUZZ_DIR)/corpus/$(1) tests/fuzz/corpus/$(2) tests/fuzz/regressions/$(2)

fuzz:
	$(CMAKE) -S . -B $(FUZZ_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM -DCMAKE_CXX_COMPILER=clang++ \
	  -DCAT9555_SANITIZE=fuzzer-no-link,address,undefined -DCAT9555_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all
	$(CMAKE) --build $(FUZZ_DIR) --target scenario_fuzz command_fuzz playback_fuzz
	$(call FUZZ_RUN,scenario,scenario)
	$(call FUZZ_RUN,command,command)
	$(call FUZZ_RUN,playback,scenario)

# Cross builds on the simulated board, tests under qemu-user.
test-arm64:
	$(CMAKE) -S . -B $(ARM64_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-aarch64-linux-gnu.cmake
	$(CMAKE) --build $(ARM64_DIR)
	$(CTEST) --test-dir $(ARM64_DIR) --output-on-failure -j 4

test-armhf:
	$(CMAKE) -S . -B $(ARMHF_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-arm-linux-gnueabihf.cmake
	$(CMAKE) --build $(ARMHF_DIR)
	$(CTEST) --test-dir $(ARMHF_DIR) --output-on-failure -j 4

# The program and its systemd unit under PREFIX, built as `make run` builds;
# the install warns when the program is linked against the simulated board.
install:
	$(CMAKE) -S . -B $(RUN_DIR) $(GENERATOR) -DCAT9555_BOARD=AUTO $(PROGRAM_ONLY) $(WATCH)
	$(CMAKE) --build $(RUN_DIR) --target cat9555
	$(CMAKE) --install $(RUN_DIR) --prefix $(PREFIX) --component cat9555

# A Debian package of the program and the unit, for the machine it is built
# on; on the Pi it links the real liblgpio. dpkg-shlibdeps (dpkg-dev) and file
# find the C and C++ runtime packages the program depends on.
package:
	@command -v dpkg-shlibdeps >/dev/null && command -v file >/dev/null || \
	  { echo "make package needs dpkg-dev and file: sudo apt install dpkg-dev file" >&2; exit 1; }
	$(CMAKE) -S . -B $(PACKAGE_DIR) $(GENERATOR) -DCAT9555_BOARD=AUTO $(PROGRAM_ONLY) $(WATCH) \
	  -DCMAKE_BUILD_TYPE=Release
	$(CMAKE) --build $(PACKAGE_DIR) --target cat9555
	cd $(PACKAGE_DIR) && cpack -G DEB

# Both builds of the program, whichever CAT9555_INT_WATCH makes cat9555.
ifeq ($(CAT9555_INT_WATCH),LEVEL)
BENCH_PROGRAMS := $(BENCH_DIR)/src/cat9555_alert $(BENCH_DIR)/src/cat9555
else
BENCH_PROGRAMS := $(BENCH_DIR)/src/cat9555 $(BENCH_DIR)/src/cat9555_level
endif

bench:
	$(CMAKE) -S . -B $(BENCH_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM $(WATCH)
	$(CMAKE) --build $(BENCH_DIR) --target benchmarks
	./$(BENCH_DIR)/bench/virtual_time
	./$(BENCH_DIR)/bench/monitor_bench $(BENCH_PROGRAMS) \
	  ./$(BENCH_DIR)/bench/sleep_loop ./$(BENCH_DIR)/bench/board_alone bench/sleep_loop.py $(BENCH_SECONDS) $(BENCH_RUNS)
	@if [ -x ./$(BENCH_DIR)/bench/panel_bench ]; then \
	  ./$(BENCH_DIR)/bench/panel_bench ./$(BENCH_DIR)/panel/panel $(BENCH_PROGRAMS) $(PANEL_BENCH_SECONDS); \
	else echo "panel bench skipped: the panel needs ncurses (libncurses-dev)"; fi

# The timing diagram in docs/timing.png: a few seconds of the default
# loopback wiring, in virtual time, drawn with gnuplot.
picture: configure-test
	$(CMAKE) --build $(TEST_DIR) --target cat9555
	tools/picture.sh $(TEST_DIR)/src/cat9555 docs/timing.png

lint: configure-test
	$(CMAKE) --build $(TEST_DIR)
	clang-tidy -p $(TEST_DIR) --quiet $(SOURCES)
	cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
	  --std=c++20 --language=c++ -I . -I sim/include --suppress=missingIncludeSystem \
	  --quiet src sim panel

clean:
	rm -rf build
