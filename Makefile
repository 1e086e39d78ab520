# The two commands of the README, and the chores around them.
#   make run [ISSUE=<folder>] [ARGS=...]   build and open the magazine
#   make test                              build and pass every test
SHELL := bash
ISSUE ?= issue
ARGS ?=
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
issue_flag = -DTEXTZINE_ISSUE="$(abspath $(ISSUE))"

.PHONY: all deps build run test asan asan-test bench format format-check lint package clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset release $(issue_flag) >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: build
	./build/textzine $(ARGS)

test: build
	ctest --preset release -j $(JOBS)

asan-test: deps
	@cmake --preset asan $(issue_flag) >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

bench: build
	@cmake --build --preset release -j $(JOBS) --target textzine_bench
	bench/run-all

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

lint: build
	@git ls-files 'src/*.cpp' 'tools/*.cpp' | xargs -P $(JOBS) -n 4 clang-tidy -p build --quiet 2>&1 \
	  | grep -v -E '^[0-9]+ warnings? generated\.$$' ; exit $${PIPESTATUS[0]}

package: build
	@cmake --build --preset release -j $(JOBS) --target package

clean:
	rm -rf build build-debug build-asan
