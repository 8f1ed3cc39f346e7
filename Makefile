# Wrapper around CMake: `make` builds, `make test` runs the suite (plain and
# under AddressSanitizer + UBSan, the latter with each fuzz target for a few
# seconds), `make demo` renders the samples, `make bench` runs the
# benchmarks, `make fuzz` runs every fuzz target for FUZZ_SECONDS.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60

.PHONY: all deps build asan test test-plain test-asan demo bench fuzz clean

all: build

deps:
	@scripts/install-deps

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# The sanitizer build uses clang, which also builds the libFuzzer targets; a
# build folder made by another compiler is started afresh.
asan:
	@if [ -f $(ASAN_BUILD)/CMakeCache.txt ] && \
	  ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang' $(ASAN_BUILD)/CMakeCache.txt; then rm -rf $(ASAN_BUILD); fi
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DSAT_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

test-plain: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure

test-asan: asan
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest -j $(JOBS) --output-on-failure

test: deps
	@$(MAKE) --no-print-directory test-plain
	@$(MAKE) --no-print-directory test-asan

demo: deps build
	@scripts/demo $(BUILD)

# The benchmark build takes the plain build's flags, so the shared compiler
# cache serves it the libraries the plain build compiled.
bench: deps
	@if [ -f build-bench/CMakeCache.txt ] && ! grep -q '^CMAKE_BUILD_TYPE:STRING=RelWithDebInfo' build-bench/CMakeCache.txt; then rm -rf build-bench; fi
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSAT_BENCH=ON -DSAT_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@scripts/bench build-bench

fuzz: deps
	@$(MAKE) --no-print-directory asan
	@scripts/fuzz $(ASAN_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-bench
