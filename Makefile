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

SOURCES := $(wildcard src/*.cpp) $(wildcard sim/*.cpp)

.PHONY: all configure-test run test test-tsan test-asan bench lint clean

all: test

# The build's own output goes to standard error, so that standard output is
# the program's alone.
run:
	@$(CMAKE) -S . -B $(RUN_DIR) $(GENERATOR) -DCAT9555_BOARD=AUTO 1>&2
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

bench: configure-test
	$(CMAKE) --build $(TEST_DIR)
	./$(TEST_DIR)/bench/virtual_time

lint: configure-test
	$(CMAKE) --build $(TEST_DIR)
	clang-tidy -p $(TEST_DIR) --quiet $(SOURCES)
	cppcheck --enable=warning,performance,portability --error-exitcode=1 --inline-suppr \
	  --std=c++20 --language=c++ -I . -I sim/include --suppress=missingIncludeSystem \
	  --quiet src sim

clean:
	rm -rf build
