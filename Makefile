# Vornel: the two commands a fresh machine needs are `make run` and `make test`.
#
# make run        installs what building the plug-ins needs, builds the plug-ins, the Standalone
#                 player and the tools, installs the plug-ins for the current user and plays
# make test       installs what the tests need as well, builds everything and runs every test
# make install    installs the plug-ins and tools under PREFIX (default /usr/local), as root
# make uninstall  removes exactly what make install installed
# make deb        builds a Debian package of the same (in the build folder)
# make bench      runs the benchmarks (BENCH picks cases, e.g. make bench BENCH="streaming 1000")
# make fuzz       runs every fuzz target for FUZZ_SECONDS, e.g. make fuzz FUZZ_SECONDS=1800

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=
# The fuzzing build (clang, libFuzzer and sanitizers) lives beside the usual one, inside it.
FUZZ_BUILD_DIR ?= $(BUILD_DIR)/fuzz-clang
FUZZ_SECONDS ?= 60

MAKEFLAGS += --no-print-directory

# The install scripts take these from the environment, not from their command line, so that no
# value can become part of a command.
export PREFIX DESTDIR

# A build folder made by make run leaves out the tests, the benchmarks and the 32-bit check; make
# test turns them on in the same folder, which make run then leaves as it is.
APP_OPTIONS := -DVORNEL_BUILD_TESTS=OFF -DVORNEL_BUILD_BENCH=OFF -DVORNEL_BUILD_M32=OFF
TEST_OPTIONS := -DVORNEL_BUILD_TESTS=ON -DVORNEL_BUILD_BENCH=ON -DVORNEL_BUILD_M32=ON

.PHONY: run test bench deps deps-test configure configure-test build build-test install uninstall deb \
	clean fuzz fuzz-build

deps:
	@./tools/install-deps.sh run $(BUILD_DIR)

deps-test:
	@./tools/install-deps.sh test $(BUILD_DIR)

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DVORNEL_WERROR=ON \
		$(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,$(APP_OPTIONS)) $(CMAKE_FLAGS) > /dev/null

build: configure
	@cmake --build $(BUILD_DIR) --target vornel_apps --parallel $(JOBS)

run: build
	@./tools/install-user.sh $(BUILD_DIR)
	@./tools/run-main.sh $(BUILD_DIR)

install: build
	@./tools/install-system.sh install $(BUILD_DIR)

uninstall:
	@./tools/install-system.sh uninstall

deb: build
	@./tools/make-deb.sh $(BUILD_DIR)

configure-test: deps-test
	@cmake -S . -B $(BUILD_DIR) -DVORNEL_WERROR=ON $(TEST_OPTIONS) $(CMAKE_FLAGS) > /dev/null

build-test: configure-test
	@cmake --build $(BUILD_DIR) --parallel $(JOBS)

# The tests run every fuzz program for a few seconds: they are built first when clang can.
test: build-test fuzz-build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

fuzz-build: deps-test
	@./fuzz/build.sh $(FUZZ_BUILD_DIR) $(JOBS)

fuzz: deps-test
	@FUZZ_SECONDS=$(FUZZ_SECONDS) ./fuzz/run-fuzz.sh $(FUZZ_BUILD_DIR)

bench: configure-test
	@cmake --build $(BUILD_DIR) --target vornel-bench --parallel $(JOBS)
	@$(BUILD_DIR)/bench/vornel-bench $(BENCH)

clean:
	@rm -rf $(BUILD_DIR)
