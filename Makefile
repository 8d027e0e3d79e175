# Builds, tests and runs the project. A fresh Debian 12 machine needs only `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
FUZZ_SECONDS ?= 600
ARGS ?=
BENCH_ARGS ?=
# Build directories; another name keeps a second tree apart.
BUILD ?= build
BUILD_ASAN ?= build-asan
BUILD_FUZZ ?= build-fuzz
FUZZ_CORPUS ?= fuzz-corpus
FUZZ_ARGS ?=

CMAKE_CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

.PHONY: all deps build run shell test test-asan fuzz bench clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	$(CMAKE_CONFIGURE) -B $(BUILD)
	cmake --build $(BUILD) -j$(JOBS)

# The game, which finds its data folder beside its executable; ARGS go to it (e.g. ARGS=--help).
run: build
	$(BUILD)/game/game $(ARGS)

# The database shell; it reads standard input when ARGS names no script.
shell: build
	$(BUILD)/tools/tulve/tulve $(ARGS)

test: build
	tools/with-display.sh ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$(JOBS)
	$(MAKE) --no-print-directory test-asan

# The database tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	$(CMAKE_CONFIGURE) -B $(BUILD_ASAN) -DQEN_SANITIZE=ON -DQEN_BENCH=OFF
	cmake --build $(BUILD_ASAN) --target objectdb_tests -j$(JOBS)
	tools/with-display.sh ctest --test-dir $(BUILD_ASAN) --output-on-failure --no-tests=error -L objectdb -j$(JOBS)

# The parser fuzz target runs in a directory of its own, so corpus and artifact paths are absolute.
fuzz:
	@tools/install-deps.sh base fuzz
	CC=clang CXX=clang++ $(CMAKE_CONFIGURE) -B $(BUILD_FUZZ) -DQEN_FUZZ=ON -DQEN_TESTS=OFF -DQEN_BENCH=OFF
	cmake --build $(BUILD_FUZZ) --target parser_fuzz -j$(JOBS)
	mkdir -p $(FUZZ_CORPUS) $(BUILD_FUZZ)/artifacts
	cp -n fuzz/seeds/*.tvs $(FUZZ_CORPUS)/
	$(BUILD_FUZZ)/fuzz/parser_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=2048 \
	    -dict=$(abspath fuzz/tulve.dict) -artifact_prefix=$(abspath $(BUILD_FUZZ)/artifacts)/ \
	    $(FUZZ_ARGS) $(abspath $(FUZZ_CORPUS))

# Every benchmark program in build/bench/; BENCH_ARGS go to each (e.g. --benchmark_filter=Set).
bench: build
	@set -e; for program in $(BUILD)/bench/*_bench; do \
	    [ -x "$$program" ] || continue; echo "== $$program"; "$$program" $(BENCH_ARGS); done

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ)
