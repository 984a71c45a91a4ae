# Front door: every target installs what is missing, then builds with the CMake presets.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
SOAK_SECONDS ?= 600
FUZZERS := fuzz_leadingnumber fuzz_configfile fuzz_operatortext

.PHONY: deps build run demo test test-asan bench soak fuzz clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

run: build
	cd build && ./velkbrix

demo: build
	scripts/demo

# The netns tests drop packets with nft inside a network namespace of their own.
test: build
	@scripts/install-deps nftables iproute2
	ctest --preset default -j $(JOBS)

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
# finds new goes to build-fuzz/corpus, and any crashing input to build-fuzz/.
fuzz:
	@scripts/install-deps clang libclang-rt-14-dev
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@for f in $(FUZZERS); do \
	    mkdir -p build-fuzz/corpus/$$f; \
	    echo "fuzz: $$f for $(FUZZ_SECONDS) s"; \
	    build-fuzz/fuzz/$$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	        -artifact_prefix=build-fuzz/$$f- \
	        $$(test -f fuzz/$$f.dict && echo -dict=fuzz/$$f.dict) \
	        build-fuzz/corpus/$$f fuzz/corpus/$$f || exit 1; \
	done

clean:
	rm -rf build build-*
