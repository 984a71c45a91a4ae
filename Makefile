# Front door: every target installs what is missing, then builds with the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: deps build run demo test bench clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	cd build && ./velkbrix

demo: build
	scripts/demo

test: build
	ctest --preset default -j $(JOBS)

# Never part of test: it takes minutes and its figures depend on the machine's load.
bench: build
	bench/run.sh

clean:
	rm -rf build build-*
