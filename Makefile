# Builds with CMake and Ninja under build/. `make run` runs the program on the
# hardware on a Pi and on the simulated board elsewhere; `make test` runs
# every test on the simulated board.

CMAKE ?= cmake
CTEST ?= ctest
GENERATOR := -G Ninja

RUN_DIR := build/run
TEST_DIR := build/test
TSAN_DIR := build/tsan
ASAN_DIR := build/asan
BENCH_SECONDS ?= 60
BENCH_RUNS ?= 3
ARM64_DIR := build/arm64
ARMHF_DIR := build/armhf
PACKAGE_DIR := build/package
PREFIX ?= /usr/local
# How the program watches INT on GPIO 4: ALERT (lgpio's alert thread) or
# LEVEL (GPIO 4 read once a tick), for run, install, package and bench.
CAT9555_INT_WATCH ?= ALERT
WATCH := -DCAT9555_INT_WATCH=$(CAT9555_INT_WATCH)
BENCH_DIR := build/bench

SOURCES := $(wildcard src/*.cpp) $(wildcard sim/*.cpp)

.PHONY: all configure-test run test test-tsan test-asan test-arm64 test-armhf install package bench picture lint clean

all: test

# The build's own output goes to standard error, so that standard output is
# the program's alone.
run:
	@$(CMAKE) -S . -B $(RUN_DIR) $(GENERATOR) -DCAT9555_BOARD=AUTO $(WATCH) 1>&2
	@$(CMAKE) --build $(RUN_DIR) --target cat9555 1>&2
	@./$(RUN_DIR)/src/cat9555

configure-test:
	$(CMAKE) -S . -B $(TEST_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM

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

# The program and its systemd unit under PREFIX, built as `make run` builds.
install:
	$(CMAKE) -S . -B $(RUN_DIR) $(GENERATOR) -DCAT9555_BOARD=AUTO $(WATCH)
	$(CMAKE) --build $(RUN_DIR) --target cat9555
	$(CMAKE) --install $(RUN_DIR) --prefix $(PREFIX) --component cat9555

# A Debian package of the program and the unit, for the machine it is built
# on; on the Pi it links the real liblgpio.
package:
	$(CMAKE) -S . -B $(PACKAGE_DIR) $(GENERATOR) -DCAT9555_BOARD=AUTO -DCMAKE_BUILD_TYPE=Release $(WATCH)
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
	  --quiet src sim

clean:
	rm -rf build
