# Front door: every target installs what is missing, then builds with the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: deps build run test clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	cd build && ./velkbrix

test: build
	ctest --preset default -j $(JOBS)

clean:
	rm -rf build build-*
