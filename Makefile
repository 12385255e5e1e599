# Vornel: the two commands a fresh machine needs are `make run` and `make test`.

BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: run test bench deps configure build install clean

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

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure --parallel $(JOBS)

# BENCH picks cases, e.g. make bench BENCH="streaming 1000".
bench: build
	@$(BUILD_DIR)/bench/vornel-bench $(BENCH)

clean:
	@rm -rf $(BUILD_DIR)
