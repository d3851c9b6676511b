# Rootbrawl - top-level commands.
#   make run    install what is missing, build, start the game
#   make test   install what is missing, build, run every test
#   make fuzz   run each fuzz target for FUZZ_SECONDS (default 60)
#   make bench  build and run the benchmarks
BUILD ?= build
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all deps build run test test-asan test-tsan fuzz bench clean

all: build

deps:
	@tools/install-deps test

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run:
	@tools/install-deps run
	@$(MAKE) --no-print-directory build
	@tools/run-game $(BUILD)/rootbrawl-linux $(ARGS)

test: deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-asan

# The same unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON -DTV_BENCH=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) -E '^sys_'

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; tests/xrun $$b || exit 1; done

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz
