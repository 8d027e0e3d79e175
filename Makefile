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
# The sanitizer build: no benchmarks, and the layers are checked by the plain build.
CONFIGURE_ASAN = $(CMAKE_CONFIGURE) -B $(BUILD_ASAN) -DQEN_SANITIZE=ON -DQEN_BENCH=OFF -DQEN_LAYER_CHECK=OFF

.PHONY: all deps build run shell test test-asan test-all fuzz soak bench clean

all: build

# Package groups of tools/install-deps.sh; a target needing more sets them for itself.
DEPS_GROUPS = base
deps:
	@tools/install-deps.sh $(DEPS_GROUPS)

build: deps
	$(CMAKE_CONFIGURE) -B $(BUILD)
	cmake --build $(BUILD) -j$(JOBS)

# The game, which finds its data folder beside its executable; ARGS go to it (e.g. ARGS=--help).
run: build
	$(BUILD)/game/game $(ARGS)

# The database shell; it reads standard input when ARGS names no script.
shell: build
	$(BUILD)/tools/tulve/tulve $(ARGS)

# The tests that open no window in the plain build, then every test in the sanitizer build: the
# tests that draw run once, there. Tests run side by side, each on a display of its own.
test: build
	tools/with-display.sh ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$(JOBS) \
	    -LE "$$(cat $(BUILD)/tests/display-labels)"
	$(MAKE) --no-print-directory test-asan

# The whole suite, our programs included, under AddressSanitizer and UndefinedBehaviorSanitizer
# with leaks checked; ASAN_FOLDER picks one folder's tests (e.g. ASAN_FOLDER=audio).
# test-all runs every test of the plain build.
ASAN_FOLDER ?=
test-asan: deps
	$(CONFIGURE_ASAN)
	cmake --build $(BUILD_ASAN) $(if $(ASAN_FOLDER),--target $(ASAN_FOLDER)_tests) -j$(JOBS)
	tools/with-display.sh --displays $(JOBS) ctest --test-dir $(BUILD_ASAN) --output-on-failure --no-tests=error \
	    $(if $(ASAN_FOLDER),-L '^$(ASAN_FOLDER)$$') -j$(JOBS)

test-all: build
	tools/with-display.sh --displays $(JOBS) ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$(JOBS)

# Every fuzz target in turn for FUZZ_SECONDS each. A target NAME_fuzz grows its corpus in
# $(FUZZ_CORPUS)/NAME from fuzz/seeds/NAME and uses fuzz/NAME.dict when there is one; targets
# work in directories of their own, so every path given to them is absolute. Findings land in
# $(BUILD_FUZZ)/artifacts/NAME; the run fails at the end when any target found something.
# FUZZ_TARGETS picks some (e.g. FUZZ_TARGETS="tga png").
FUZZ_TARGETS ?=
fuzz:
	@tools/install-deps.sh base fuzz
	CC=clang CXX=clang++ $(CMAKE_CONFIGURE) -B $(BUILD_FUZZ) -DQEN_FUZZ=ON -DQEN_TESTS=OFF -DQEN_BENCH=OFF
	cmake --build $(BUILD_FUZZ) --target fuzz_targets -j$(JOBS)
	@failed=; \
	for program in $(BUILD_FUZZ)/fuzz/*_fuzz; do \
	    name=$$(basename $$program _fuzz); \
	    if [ -n "$(FUZZ_TARGETS)" ] && ! echo " $(FUZZ_TARGETS) " | grep -q " $$name "; then continue; fi; \
	    corpus=$(abspath $(FUZZ_CORPUS))/$$name; artifacts=$(abspath $(BUILD_FUZZ))/artifacts/$$name; \
	    mkdir -p $$corpus $$artifacts; \
	    [ -d fuzz/seeds/$$name ] && cp -n fuzz/seeds/$$name/* $$corpus/; \
	    dict=; [ -f fuzz/$$name.dict ] && dict=-dict=$(abspath fuzz)/$$name.dict; \
	    echo "== $$name: $(FUZZ_SECONDS) s"; \
	    LSAN_OPTIONS=suppressions=$(abspath tools/leak-suppressions.txt):print_suppressions=0 \
	    $$program -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=2048 -print_final_stats=1 \
	        $$dict -artifact_prefix=$$artifacts/ $(FUZZ_ARGS) $$corpus || failed="$$failed $$name"; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz: findings in:$$failed"; exit 1; fi

# The game and the engine host for 10 000 frames each, built with the sanitizers.
soak: deps
	$(CONFIGURE_ASAN)
	cmake --build $(BUILD_ASAN) --target game_program qen_host -j$(JOBS)
	tools/with-display.sh tools/soak.sh $(BUILD_ASAN)

# Every benchmark program in build/bench/; BENCH_ARGS go to each (e.g. --benchmark_filter=Set).
# The references they run beside ours (Lua 5.4, LuaJIT, the Open Asset Import Library) are
# installed before the tree is configured, so the model benchmark finds its reference.
bench: DEPS_GROUPS = base bench
bench: build
	@set -e; for program in $(BUILD)/bench/*_bench; do \
	    [ -x "$$program" ] || continue; echo "== $$program"; "$$program" $(BENCH_ARGS); done

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ)
