# Convenience wrapper around CMake. `make help` lists the targets.
BUILD        ?= build
JOBS         ?= $(shell nproc)
FUZZ_SECONDS ?= 60
# A single allocation this large is a finding (as in fuzz/CMakeLists.txt).
FUZZ_MALLOC_LIMIT_MB ?= 128
PREFIX       ?= /usr/local
CMAKE_CONFIG := -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUMO_WERROR=ON \
                -DTUMO_REQUIRE_TESTDATA=$(if $(CI),ON,OFF)
TESTDATA     := $(CURDIR)/../shared/testdata

.PHONY: all deps configure build test run install package bench sanitize fuzz clean help

all: build

help:
	@echo "make test      install missing packages, build, run the whole test suite"
	@echo "make run       build and run the program"
	@echo "make install   build and install into PREFIX (default /usr/local)"
	@echo "make package   build the Debian package, build/tumo_*.deb"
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
	$(BUILD)/tumo

# The desktop finds new file types and entries through its caches, which a
# package's triggers refresh; here it is done by hand.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)
	@update-mime-database $(PREFIX)/share/mime 2>/dev/null || true
	@update-desktop-database $(PREFIX)/share/applications 2>/dev/null || true
	@gtk-update-icon-cache -q -t $(PREFIX)/share/icons/hicolor 2>/dev/null || true

package: build
	@cd $(BUILD) && cpack -G DEB

# The benchmarks are built with the optimisation profile, in a folder of their own.
bench: deps
	@cmake -S . -B build-bench $(CMAKE_CONFIG) -DTUMO_PGO=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target tumo-bench tumo
	build-bench/bench/tumo-bench --benchmark_counters_tabular=true
	@cmake --build build-bench -j $(JOBS) --target bench-instructions
	bench/window-cpu.sh build-bench/tumo
	bench/window-cpu.sh build-bench/tumo 20 StatusBar=0 History=0

sanitize: deps
	@cmake -S . -B build-sanitize $(CMAKE_CONFIG) -DTUMO_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@cd build-sanitize && ctest --output-on-failure -j $(JOBS) -LE "exerciser|bench"

fuzz: deps
	@CXX=clang++ cmake -S . -B build-fuzz $(CMAKE_CONFIG) -DTUMO_FUZZ=ON -DTUMO_SANITIZE=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@set -e; for target in build-fuzz/fuzz/fuzz-*; do \
	  name=$${target##*/fuzz-}; \
	  mkdir -p build-fuzz/corpus/$$name; \
	  echo "== $$name ($(FUZZ_SECONDS) s)"; \
	  $$target -max_total_time=$(FUZZ_SECONDS) -malloc_limit_mb=$(FUZZ_MALLOC_LIMIT_MB) -print_final_stats=1 \
	    -artifact_prefix=$(CURDIR)/build-fuzz/$$name- \
	    $(CURDIR)/build-fuzz/corpus/$$name $(CURDIR)/fuzz/$$name/corpus; \
	done

clean:
	rm -rf $(BUILD) build-bench build-sanitize build-fuzz
