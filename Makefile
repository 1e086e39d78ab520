# The two commands of the README, and the chores around them.
#   make run [ISSUE=<folder>] [ARGS=...]   build and open the magazine
#   make test                              build and pass every test
#   make web [ISSUE=<folder>]              the issue as one page, build-web/<name>.html
#   make web-run [WEB_PORT=<port>]         serve that page on 127.0.0.1
SHELL := bash
ISSUE ?= issue
ARGS ?=
WEB_PORT ?= 8000
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
issue_flag = -DTEXTZINE_ISSUE="$(abspath $(ISSUE))"

.PHONY: all deps build run test asan asan-test bench format format-check lint package web web-run \
  clean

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

# The page is built by emscripten; the issue in it is pressed by the host build's press. The last
# line printed is the page's path.
web_page = sed -n 's/^TEXTZINE_WEB_PAGE:INTERNAL=//p' build-web/CMakeCache.txt
web: deps
	@cmake --preset release $(issue_flag) >/dev/null
	@cmake --build --preset release -j $(JOBS) --target textzine-press
	@cmake --preset web $(issue_flag) -DTEXTZINE_PRESS="$(abspath build/textzine-press)" >/dev/null
	@cmake --build --preset web -j $(JOBS)
	@$(web_page)

web-run: web
	@echo "http://127.0.0.1:$(WEB_PORT)/$$(basename "$$($(web_page))")"
	@python3 -m http.server --bind 127.0.0.1 --directory build-web $(WEB_PORT)

bench: build web
	@cmake --build --preset release -j $(JOBS) --target textzine_bench
	bench/run-all

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Sources that only emscripten compiles are checked against the web build, for its target.
web_sources = git grep -l '<emscripten.h>' -- 'src/*.cpp'
lint: build web
	@git ls-files 'src/*.cpp' 'tools/*.cpp' | grep -v -x -F -f <($(web_sources)) \
	  | xargs -P $(JOBS) -n 4 clang-tidy -p build --quiet 2>&1 \
	  | grep -v -E '^[0-9]+ warnings? generated\.$$' ; exit $${PIPESTATUS[2]}
	@$(web_sources) | xargs clang-tidy -p build-web --quiet \
	  --extra-arg=--target=wasm32-unknown-emscripten \
	  --extra-arg=--sysroot=/usr/share/emscripten/cache/sysroot 2>&1 \
	  | grep -v -E '^[0-9]+ warnings? generated\.$$' ; exit $${PIPESTATUS[1]}

package: build
	@cmake --build --preset release -j $(JOBS) --target package

clean:
	rm -rf build build-debug build-asan build-web
