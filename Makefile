# Vornel: the two commands a fresh machine needs are `make run` and `make test`.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
# The fuzzing build (clang, libFuzzer and sanitizers) lives beside the usual one, inside it.
FUZZ_BUILD_DIR ?= $(BUILD_DIR)/fuzz-clang
FUZZ_SECONDS ?= 60

.PHONY: run test bench deps configure build install clean fuzz fuzz-build

deps:
	@./tools/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DVORNEL_WERROR=ON $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

install: build
	@./tools/install-user.sh $(BUILD_DIR)

run: install
	@./tools/run-main.sh $(BUILD_DIR)

# The tests run every fuzz program for a few seconds: they are built first when clang can.
test: build fuzz-build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

fuzz-build: deps
	@./fuzz/build.sh $(FUZZ_BUILD_DIR) $(JOBS)

# Runs every fuzz target for FUZZ_SECONDS, two at a time, e.g. make fuzz FUZZ_SECONDS=1800.
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run-fuzz.sh $(FUZZ_BUILD_DIR)

# BENCH picks cases, e.g. make bench BENCH="streaming 1000".
bench: build
	@$(BUILD_DIR)/bench/vornel-bench $(BENCH)

clean:
	@rm -rf $(BUILD_DIR)
