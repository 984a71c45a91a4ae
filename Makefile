# Front door: every target installs what is missing, then builds with the CMake presets.
# Each step says what it does in one line; the whole output of installing, configuring and
# building goes to build/logs/, and a failing step shows the end of its log.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
SOAK_SECONDS ?= 600
FUZZERS := fuzz_leadingnumber fuzz_configfile fuzz_operatortext
STEP := scripts/step
MAKEFLAGS += --no-print-directory

.PHONY: deps configure program build run demo test test-asan bench soak fuzz package \
        package-test clean

deps:
	@scripts/install-deps --quiet

configure: deps
	@$(STEP) configuring configure cmake --preset default

# Only the program: what `make run` needs.
program: configure
	@$(STEP) "building the program" build cmake --build --preset default -j $(JOBS) --target velkbrix

# The program, the suite and the lab.
build: configure
	@$(STEP) "building the program, the tests and the lab" build \
	    cmake --build --preset default -j $(JOBS)

run: program
	@scripts/run-program

demo: build
	scripts/demo

# The netns tests drop packets with nft inside a network namespace of their own. Tests that
# take most of a minute are labelled slow; .ci/run runs them on their own.
test: build
	@scripts/install-deps nftables iproute2
	ctest --preset default -LE slow -j $(JOBS)

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@scripts/install-deps nftables iproute2
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Never part of test: it takes minutes and its figures depend on the machine's load.
bench: build
	@scripts/install-deps socat ser2net nftables iproute2
	bench/run.sh

# Never part of test either: random traffic both ways through the bridge for SOAK_SECONDS
# while the server drops the connection at random; fails on any loss the drops do not allow.
soak: build
	SOAK_SECONDS=$(SOAK_SECONDS) bench/soak.sh

# Each fuzz target runs for FUZZ_SECONDS from the committed seeds in fuzz/corpus; what it
# finds new goes to build-fuzz/corpus, its whole output to build-fuzz/<target>.log, and any
# crashing input to build-fuzz/. The symbolizer that matches clang 14 puts function names
# in the reports.
fuzz: export ASAN_SYMBOLIZER_PATH := /usr/lib/llvm-14/bin/llvm-symbolizer
fuzz: export LLVM_SYMBOLIZER_PATH := /usr/lib/llvm-14/bin/llvm-symbolizer
fuzz:
	@scripts/install-deps --quiet clang libclang-rt-14-dev llvm-14
	@$(STEP) "configuring the fuzz targets" fuzz-configure cmake --preset fuzz
	@$(STEP) "building the fuzz targets" fuzz-build \
	    cmake --build --preset fuzz -j $(JOBS) --target $(FUZZERS)
	@scripts/fuzz $(FUZZ_SECONDS) $(FUZZERS)

# build/velkbrix_<version>_<arch>.deb: the program, its manual, the menu entry and icon,
# and the systemd unit velkbrix@.service.
package: configure
	@scripts/install-deps --quiet dpkg-dev file
	@$(STEP) "building the program and its manual" build \
	    cmake --build --preset default -j $(JOBS) \
	    --target velkbrix velkbrix-manual velkbrix-changelog
	@$(STEP) "making the package" package sh -c "cd build && cpack"
	@echo "velkbrix: $$(ls build/velkbrix_*.deb)"

# Checks the package: lintian, systemd-analyze verify on the unit, and its exact contents.
package-test: package
	@scripts/install-deps --quiet lintian systemd man-db binutils
	@scripts/package-test

clean:
	rm -rf build build-*
