# Builds with CMake under build/, with Ninja where it is installed and CMake's
# default generator where not. `make run` runs the program on the hardware on
# a Pi and on the simulated board elsewhere, and needs only a C++ compiler,
# CMake and make; `make test` runs every test on the simulated board and
# needs GoogleTest too.

CMAKE ?= cmake
CTEST ?= ctest
# A comma, for an argument of $(call) that holds one.
comma := ,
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
BENCH_RUNS ?= 5
# BENCH_EXPLORE=1: the bench exits 0 even when a judged target is missed.
BENCH_EXPLORE ?=
PANEL_BENCH_SECONDS ?= 20
ARM64_DIR := build/arm64
ARMHF_DIR := build/armhf
PACKAGE_DIR := build/package
PREFIX ?= /usr/local
# For the install scripts, which take it from the environment.
export PREFIX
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

PICTURE_DIR := build/picture

# What `make lint` reads: the program, the check, the board, the panel, the
# tests and the benchmarks. clang-tidy reads every file the test build
# compiles, which are these.
LINT_DIRS := src check sim panel tests bench

# A target's first line: stop, naming in one line every package it lacks,
# when a command or a file is missing: $(call needs,WHAT:PACKAGE ...), each
# WHAT a command, or an absolute path of a file.
needs = @missing=; for need in $(1); do what=$${need%%:*}; \
  case $$what in /*) test -e "$$what" ;; *) command -v "$$what" >/dev/null 2>&1 ;; esac || \
  missing="$$missing $${need\#*:}"; done; \
  [ -z "$$missing" ] || { echo "make $@ needs$$missing: sudo apt install$$missing" >&2; exit 1; }
GTEST_HEADER := /usr/include/gtest/gtest.h

# How many tests CTest runs at once, and how many files clang-tidy reads at
# once: one a core, unless CTEST_JOBS or LINT_JOBS says.
CORES := $(shell nproc 2>/dev/null || echo 4)
CTEST_JOBS ?= $(CORES)
LINT_JOBS ?= $(CORES)

# A build of the suite on the simulated board, in DIR with the extra CMake
# flags given: configured ($(call configure_suite,DIR,FLAGS)), or
# configured, built and run through CTest ($(call build_and_test,DIR,FLAGS)).
configure_suite = $(CMAKE) -S . -B $(1) $(GENERATOR) -DCAT9555_BOARD=SIM $(2)
define build_and_test
$(call configure_suite,$(1),$(2))
$(CMAKE) --build $(1)
$(CTEST) --test-dir $(1) --output-on-failure -j $(CTEST_JOBS)
endef

.PHONY: all configure-test run run-check test test-tsan test-asan test-arm64 test-armhf fuzz \
  panel install uninstall package bench picture docs-picture lint clean

all: test

# The program as `make run`, `make run-check`, `make install` and `make
# uninstall` build it: the real liblgpio where it is found (on a Raspberry Pi
# CMake stops without it); CAT9555_BOARD=SIM asks for the simulated board.
CAT9555_BOARD ?= AUTO
CONFIGURE_RUN = $(CMAKE) -S . -B $(RUN_DIR) $(GENERATOR) -DCAT9555_BOARD=$(CAT9555_BOARD) $(PROGRAM_ONLY) $(WATCH)

# The build's own output goes to standard error, so that standard output is
# the program's alone.
run:
	@$(CONFIGURE_RUN) 1>&2
	@$(CMAKE) --build $(RUN_DIR) --target cat9555 1>&2
	@./$(RUN_DIR)/src/cat9555

# The bring-up check, built and run as `make run` builds and runs the program.
run-check:
	@$(CONFIGURE_RUN) 1>&2
	@$(CMAKE) --build $(RUN_DIR) --target cat9555-check 1>&2
	@./$(RUN_DIR)/check/cat9555-check

# The program on the simulated board inside the board's live panel
# (panel/), full-screen in this terminal; needs ncurses (libncurses-dev).
panel:
	@$(CMAKE) -S . -B $(PANEL_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM $(PROGRAM_ONLY) $(WATCH) 1>&2
	@grep -q '^CAT9555_PANEL:INTERNAL=ON' $(PANEL_DIR)/CMakeCache.txt || \
	  { echo "make panel needs ncurses: sudo apt install libncurses-dev" >&2; exit 1; }
	@$(CMAKE) --build $(PANEL_DIR) --target cat9555 panel 1>&2
	@./$(PANEL_DIR)/panel/panel $(if $(SCENARIO),--scenario $(SCENARIO)) $(PROGRAM)

configure-test:
	$(call configure_suite,$(TEST_DIR),-DCAT9555_TESTS=ON)

test:
	$(call build_and_test,$(TEST_DIR),-DCAT9555_TESTS=ON)

test-tsan:
	$(call build_and_test,$(TSAN_DIR),-DCAT9555_SANITIZE=thread)

test-asan:
	$(call build_and_test,$(ASAN_DIR),-DCAT9555_SANITIZE=address$(comma)undefined)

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

# The one-line program is what libFuzzer needs of clang: its driver and the
# fuzzer runtime (libclang-rt-dev).
fuzz:
	@echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' | \
	  clang++ -fsanitize=fuzzer -x c++ - -o /dev/null 2>/dev/null || \
	  { echo "make fuzz needs clang libclang-rt-dev: sudo apt install clang libclang-rt-dev" >&2; exit 1; }
	$(CMAKE) -S . -B $(FUZZ_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM -DCMAKE_CXX_COMPILER=clang++ \
	  -DCAT9555_SANITIZE=fuzzer-no-link,address,undefined -DCAT9555_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS=-fno-sanitize-recover=all
	$(CMAKE) --build $(FUZZ_DIR) --target scenario_fuzz command_fuzz playback_fuzz
	$(call FUZZ_RUN,scenario,scenario)
	$(call FUZZ_RUN,command,command)
	$(call FUZZ_RUN,playback,scenario)

# Cross builds on the simulated board, tests under qemu-user.
toolchain = -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/toolchain-$(1).cmake
test-arm64:
	$(call build_and_test,$(ARM64_DIR),$(call toolchain,aarch64-linux-gnu))

test-armhf:
	$(call build_and_test,$(ARMHF_DIR),$(call toolchain,arm-linux-gnueabihf))

# The program, its manual pages, its systemd unit, the groups' sysusers.d
# file and udev rule and its copyright under PREFIX, built as `make run`
# builds; the groups gpio and i2c are made where missing; the install warns
# when the program is linked against the simulated board. The unit goes to
# PREFIX/lib/systemd/system, where systemd finds it for /usr and /usr/local;
# under any other prefix it is linked the systemd way (`systemctl link`).
# systemd, when it runs, is told; DESTDIR stages the install elsewhere. The
# install keeps its record (PREFIX/share/cat9555) for `make uninstall`.
# PREFIX reaches the scripts through the environment, never through the
# shell's words; an empty, relative or non-normalised PREFIX, or one with a
# control character, is refused before anything is built.
install:
	@tools/install-prefix-ok.sh "make install" "$$PREFIX"
	$(CONFIGURE_RUN)
	$(CMAKE) --build $(RUN_DIR) --target cat9555_installed
	@tools/install.sh $(RUN_DIR) "$$PREFIX"
	@tools/system-groups.sh "$$PREFIX"

# Removes exactly what `make install PREFIX=...` recorded (the same PREFIX):
# the service is stopped and disabled first, systemd told after.
uninstall:
	@tools/uninstall.sh "$$PREFIX"

# A Debian package of the program, the check and the unit, for the machine it is built
# on; on the Pi it links the real liblgpio. dpkg-shlibdeps (dpkg-dev) and file
# find the C and C++ runtime packages the program depends on.
# Built with Debian's own compiler and linker flags (dpkg-buildflags, all
# hardening on). CAT9555_MAINTAINER="Name <address>" sets the Maintainer.
PACKAGE_FLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	@command -v dpkg-shlibdeps >/dev/null && command -v file >/dev/null || \
	  { echo "make package needs dpkg-dev and file: sudo apt install dpkg-dev file" >&2; exit 1; }
	$(CMAKE) -S . -B $(PACKAGE_DIR) $(GENERATOR) -DCAT9555_BOARD=$(CAT9555_BOARD) $(PROGRAM_ONLY) $(WATCH) \
	  -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS="$$($(PACKAGE_FLAGS) CXXFLAGS) $$($(PACKAGE_FLAGS) CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(PACKAGE_FLAGS) LDFLAGS)" \
	  $(if $(CAT9555_MAINTAINER),-DCAT9555_MAINTAINER="$(CAT9555_MAINTAINER)")
	$(CMAKE) --build $(PACKAGE_DIR) --target cat9555_installed
	cd $(PACKAGE_DIR) && cpack -G DEB

# Both builds of the program, whichever CAT9555_INT_WATCH makes cat9555.
ifeq ($(CAT9555_INT_WATCH),LEVEL)
BENCH_PROGRAMS := $(BENCH_DIR)/src/cat9555_alert $(BENCH_DIR)/src/cat9555
else
BENCH_PROGRAMS := $(BENCH_DIR)/src/cat9555 $(BENCH_DIR)/src/cat9555_level
endif

# Every bench to its end, then one judgement over them all (bench/run-all.sh).
bench:
	$(call needs,python3:python3 $(GTEST_HEADER):libgtest-dev)
	$(CMAKE) -S . -B $(BENCH_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM $(WATCH)
	$(CMAKE) --build $(BENCH_DIR) --target benchmarks
	@bench/run-all.sh $(BENCH_DIR) "$(BENCH_PROGRAMS)" $(BENCH_SECONDS) $(BENCH_RUNS) \
	  $(PANEL_BENCH_SECONDS) $(if $(BENCH_EXPLORE),--explore)

# The timing diagram, into build/picture/timing.png: a few seconds of the
# default loopback wiring, in virtual time, drawn with gnuplot. The program
# alone, on the simulated board: no test framework needed. `make
# docs-picture` refreshes the README's docs/timing.png from it.
picture:
	$(call needs,gnuplot:gnuplot-nox)
	$(CMAKE) -S . -B $(PICTURE_DIR) $(GENERATOR) -DCAT9555_BOARD=SIM $(PROGRAM_ONLY)
	$(CMAKE) --build $(PICTURE_DIR) --target cat9555
	tools/picture.sh $(PICTURE_DIR)/src/cat9555 $(PICTURE_DIR)/timing.png

docs-picture: picture
	cp $(PICTURE_DIR)/timing.png docs/timing.png

# Prints only what clang-tidy and cppcheck find: the build's output goes to
# a log shown only when the build fails, and of run-clang-tidy's output the
# command lines and clang's "N warnings generated." (warnings in system
# headers, not shown) are left out; their colour codes are kept. The include
# rules come first (tools/check-wings.sh: the board's wings, one include
# style).
LINT_LOG := $(TEST_DIR)/lint.log
TIDY_FINDINGS := awk '/^clang-tidy[^ ]* --use-color / { next } \
  match($$0, /[0-9]+ warnings? generated\.$$/) { printf "%s", substr($$0, 1, RSTART - 1); next } { print }'
lint:
	$(call needs,run-clang-tidy:clang-tidy cppcheck:cppcheck $(GTEST_HEADER):libgtest-dev)
	@tools/check-wings.sh
	@mkdir -p $(TEST_DIR)
	@{ $(call configure_suite,$(TEST_DIR),-DCAT9555_TESTS=ON) && $(CMAKE) --build $(TEST_DIR); } \
	  >$(LINT_LOG) 2>&1 || { cat $(LINT_LOG) >&2; exit 1; }
	@run-clang-tidy -p $(TEST_DIR) -j $(LINT_JOBS) -quiet >$(LINT_LOG) 2>&1; status=$$?; \
	  $(TIDY_FINDINGS) $(LINT_LOG); exit $$status
	@cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
	  --std=c++20 --language=c++ -I . -I sim/include --library=googletest \
	  --suppress=missingIncludeSystem --quiet -j $(LINT_JOBS) $(LINT_DIRS)

clean:
	rm -rf build
