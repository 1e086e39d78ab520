# The two commands of the README, `make run` and `make test`, and the chores around them.
# `make help` lists every target: the "## " line above a rule is what it says of it.
SHELL := bash
ISSUE ?= issue
ARGS ?=
WEB_PORT ?= 8000
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# A word quoted for the shell, whatever it holds: each ' closes the quote, comes escaped, and
# opens it again.
shell_quote = '$(subst ','\'',$(1))'
# The folder as given, taken as it is ($(value): a '$' in it is no make variable), and its
# absolute path, whole even where it holds blanks (which abspath would split at).
issue_given = $(call shell_quote,$(value ISSUE))
issue_path := $(shell realpath -m -- $(issue_given))
issue_flag = -DTEXTZINE_ISSUE=$(call shell_quote,$(issue_path))

.PHONY: all help deps press build run test asan-test bench format format-check lint package web \
  web-run clean

# The issue folder is checked by the press of the build tree $(1) before anything else is built
# from it: when it breaks a rule, the press's messages are then the last lines of the build, with
# nothing of the build after them, and the press's exit status fails the make.
check_issue = out=$$($(1)/textzine-press check $(issue_given)) || { status=$$?; \
  [ -z "$$out" ] || printf '%s\n' "$$out" >&2; exit $$status; }

## build everything, as build does
all: build

## list the targets
help:
	@awk '/^## / { about = substr($$0, 4); next } \
	  /^[a-z][a-z-]*:/ && !/^[^:]*:=/ { name = $$0; sub(/:.*/, "", name); \
	    printf "  %-13s %s\n", name, about } { about = "" }' $(firstword $(MAKEFILE_LIST))

## install the Debian packages that the build and the tests need, where missing
deps:
	@scripts/install-deps

## build the press alone, build/textzine-press
press: deps
	@cmake --preset release $(issue_flag) >/dev/null
	@cmake --build --preset release -j $(JOBS) --target textzine-press

## build the reader of ISSUE (the built-in issue by default), build/textzine, and the tests
build: press
	@$(call check_issue,build)
	@cmake --build --preset release -j $(JOBS)

## build the reader of ISSUE and the press, not the tests, and open it; ARGS=- skips the intro
run: press
	@$(call check_issue,build)
	@cmake --build --preset release -j $(JOBS) --target textzine
	./build/textzine $(ARGS)

## build everything, and pass every test
test: build
	ctest --preset release -j $(JOBS)

## build with AddressSanitizer and UndefinedBehaviorSanitizer, and pass every test
asan-test: deps
	@cmake --preset asan $(issue_flag) >/dev/null
	@cmake --build --preset asan -j $(JOBS) --target textzine-press
	@$(call check_issue,build-asan)
	@cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The page is built by emscripten; the issue in it is pressed by the host build's press. The last
# line printed is the page's path.
web_page = sed -n 's/^TEXTZINE_WEB_PAGE:INTERNAL=//p' build-web/CMakeCache.txt
## the issue as one web page, build-web/<name>.html
web: press
	@$(call check_issue,build)
	@cmake --preset web $(issue_flag) -DTEXTZINE_PRESS="$(CURDIR)/build/textzine-press" >/dev/null
	@cmake --build --preset web -j $(JOBS)
	@$(web_page)

## serve that page on 127.0.0.1, port WEB_PORT (8000)
web-run: web
	@echo "http://127.0.0.1:$(WEB_PORT)/$$(basename "$$($(web_page))")"
	@python3 -m http.server --bind 127.0.0.1 --directory build-web $(WEB_PORT)

## measure the reader against its budgets (bench/)
bench: build web
	@cmake --build --preset release -j $(JOBS) --target textzine_bench
	bench/run-all

## format the C++ sources with clang-format
format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

## check that the C++ sources are formatted
format-check:
	@git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# Sources that only emscripten compiles are checked against the web build, for its target.
web_sources = git grep -l '<emscripten.h>' -- 'src/*.cpp'
## run clang-tidy over the sources
lint: build web
	@git ls-files 'src/*.cpp' 'tools/*.cpp' | grep -v -x -F -f <($(web_sources)) \
	  | xargs -P $(JOBS) -n 4 clang-tidy -p build --quiet 2>&1 \
	  | grep -v -E '^[0-9]+ warnings? generated\.$$' ; exit $${PIPESTATUS[2]}
	@$(web_sources) | xargs clang-tidy -p build-web --quiet \
	  --extra-arg=--target=wasm32-unknown-emscripten \
	  --extra-arg=--sysroot=/usr/share/emscripten/cache/sysroot 2>&1 \
	  | grep -v -E '^[0-9]+ warnings? generated\.$$' ; exit $${PIPESTATUS[1]}

## the Debian package of the issue, build/package/<name>_<version>_<arch>.deb
package: build
	@cmake --build --preset release -j $(JOBS) --target package

## remove the build trees
clean:
	rm -rf build build-debug build-asan build-web
