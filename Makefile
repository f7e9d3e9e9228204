# Convenience wrapper around CMake. `make help` lists the targets.
BUILD        ?= build
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
CMAKE_CONFIG := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
TESTDATA     := $(CURDIR)/../shared/testdata

.PHONY: all deps configure build test run bench sanitize fuzz clean help

all: build

help:
	@echo "make test      install missing packages, build, run the whole test suite"
	@echo "make run       build and run the program"
	@echo "make bench     build the benchmarks with the optimisation profile and run them"
	@echo "make sanitize  run the test suite built with ASan and UBSan"
	@echo "make fuzz      build the fuzz targets with libFuzzer and run each for FUZZ_SECONDS"
	@echo "make clean     remove the build folders"

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) $(CMAKE_CONFIG) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

run: build
	$(BUILD)/tumo --headless --type 'PRINT "Hello, HomeLab!"\n' --print-screen

# The benchmarks are built with the optimisation profile, in a folder of their own.
bench: deps
	@cmake -S . -B build-bench $(CMAKE_CONFIG) -DTUMO_PGO=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target tumo-bench
	build-bench/bench/tumo-bench --benchmark_counters_tabular=true

sanitize: deps
	@cmake -S . -B build-sanitize $(CMAKE_CONFIG) -DTUMO_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ctest --output-on-failure -j $(JOBS) -LE exerciser

fuzz: deps
	@CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_CONFIG) -DTUMO_FUZZ=ON -DTUMO_SANITIZE=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@set -e; for target in build-fuzz/fuzz/fuzz-*; do \
	  name=$${target##*/fuzz-}; \
	  mkdir -p build-fuzz/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$target -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    build-fuzz/corpus/$$name fuzz/$$name/corpus; \
	done

clean:
	rm -rf $(BUILD) build-bench build-sanitize build-fuzz
