# make run  — installs what is missing, builds, opens the application in a window when a
#             display is named (DISPLAY or WAYLAND_DISPLAY), else runs its main job headless
# make test — installs what is missing, builds with the sanitizers, runs every test

JOBS        ?= $(shell nproc)
BUILD_DIR   ?= build/release
TEST_DIR    ?= build/asan
DEFAULT_DIR ?= build/default
CMAKE_FLAGS ?=
TEST_CC     ?= clang
TEST_CXX    ?= clang++

.PHONY: run test deps build configure-test build-test check-graph check-names build-default bench fuzz clean

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINKMOOR_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target inkmoor

run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(BUILD_DIR)/app/inkmoor; else $(BUILD_DIR)/app/inkmoor --main-job; fi

# The sanitizer build runs every test; the benchmarks are compiled (without
# sanitizers) by build-default instead. It is compiled by clang (in two
# thirds of GCC's time under the sanitizers, and so every change is built
# by both compilers); GCC compiles the default configuration.
configure-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_C_COMPILER=$(TEST_CC) -DCMAKE_CXX_COMPILER=$(TEST_CXX) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINKMOOR_SANITIZE=ON -DINKMOOR_BENCH=OFF $(CMAKE_FLAGS)

build-test: configure-test
	cmake --build $(TEST_DIR) -j $(JOBS)

# Fails when a library links or includes one above it, or libraries form a cycle.
check-graph: configure-test
	/usr/bin/python3 scripts/library_graph.py $(TEST_DIR)

# Fails when two files of one test program or library define the same name (they are
# compiled together).
check-names: configure-test
	/usr/bin/python3 scripts/test_names.py $(TEST_DIR)

test: check-graph check-names build-test
	cd $(TEST_DIR) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

# What a plain `cmake -S . -B build -G Ninja && cmake --build build` builds:
# no sanitizers, the tests and the benchmarks.
build-default: deps
	cmake -S . -B $(DEFAULT_DIR) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(DEFAULT_DIR) -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DINKMOOR_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build/bench -j $(JOBS)

fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DINKMOOR_FUZZ=ON -DINKMOOR_SANITIZE=ON -DINKMOOR_TESTS=OFF -DINKMOOR_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build/fuzz -j $(JOBS)

clean:
	rm -rf build
