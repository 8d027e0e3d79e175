# Builds, tests and runs the project. A fresh Debian 12 machine needs only `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo
FUZZ_SECONDS ?= 600
ARGS ?=

CMAKE_CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

.PHONY: all deps build run test test-asan fuzz bench clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	$(CMAKE_CONFIGURE) -B build
	cmake --build build -j$(JOBS)

# The database shell; it reads standard input when ARGS names no script.
run: build
	build/tools/tulve/tulve $(ARGS)

test: build
	ctest --test-dir build --output-on-failure -j$(JOBS)
	$(MAKE) --no-print-directory test-asan

# The database tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	$(CMAKE_CONFIGURE) -B build-asan -DQEN_SANITIZE=ON -DQEN_BENCH=OFF
	cmake --build build-asan --target objectdb_tests -j$(JOBS)
	ctest --test-dir build-asan --output-on-failure --no-tests=error -L objectdb -j$(JOBS)

# The parser fuzz target runs in a directory of its own, so corpus and artifact paths are absolute.
fuzz:
	@tools/install-deps.sh base fuzz
	CC=clang CXX=clang++ $(CMAKE_CONFIGURE) -B build-fuzz -DQEN_FUZZ=ON -DQEN_TESTS=OFF -DQEN_BENCH=OFF
	cmake --build build-fuzz --target parser_fuzz -j$(JOBS)
	mkdir -p fuzz-corpus build-fuzz/artifacts
	cp -n fuzz/seeds/*.tvs fuzz-corpus/
	build-fuzz/fuzz/parser_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=2048 \
	    -dict=$(CURDIR)/fuzz/tulve.dict -artifact_prefix=$(CURDIR)/build-fuzz/artifacts/ \
	    $(CURDIR)/fuzz-corpus

bench: build
	cmake --build build --target bench -j$(JOBS)

clean:
	rm -rf build build-asan build-fuzz
