# The two set-up commands of a fresh Debian machine:
#   make run   installs what is missing, builds what the demo runs (no test, no benchmark),
#              and starts the shell against a built-in local demo of the hosted app (no
#              network; DEMO_HOME=<folder> keeps its state)
#   make test  installs what is missing, builds everything, and runs every test
# make run-live starts the shipped program against the real service.
# Both call scripts/install-deps.sh first (apt-get; quick when all is there).
# On a Mac: make build (the universal Corvane.app), make test (the Mac checks of tests/macos)
# and make package; `deps` runs scripts/install-deps-macos.sh instead (Homebrew tools, and
# the libraries built universal and static into $(BUILD)/deps).

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
FUZZ_SECONDS ?= 60
SYSTEM     := $(shell uname -s)
JOBS       ?= $(shell nproc 2>/dev/null || sysctl -n hw.ncpu)
GENERATOR  := -G Ninja
# ccache, where installed, makes rebuilds in several checkouts cheap.
LAUNCHER   := $(shell command -v ccache >/dev/null && echo -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

.PHONY: run run-live test deps build build-demo build-live build-asan format format-check fuzz tsan bench package install uninstall clean

ifeq ($(SYSTEM),Darwin)
deps:
	@bash scripts/install-deps-macos.sh $(BUILD)/deps
else
deps:
	@bash scripts/install-deps.sh
endif

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Only the programs a start needs: the demo's (the shell's test build, the demo server, the
# shell's pages) or the shipped program.
build-demo: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target corvane_demo_programs

build-live: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target corvane-desktop

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Debug -DCORVANE_UNIT_ONLY=ON -DCORVANE_SANITIZE=ON

build-asan: deps $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)

run: build-demo
	@bash scripts/run-demo.sh $(BUILD) "$(DEMO_HOME)"

run-live: build-live
	@bash scripts/run-shell.sh $(BUILD)

# The C, C++ and Objective-C++ sources against .clang-format: format-check fails on any
# difference, format rewrites the files.
SOURCES_TO_FORMAT = git ls-files '*.c' '*.cpp' '*.h' '*.mm'

format-check: deps
	$(SOURCES_TO_FORMAT) | xargs clang-format-14 --dry-run --Werror

format: deps
	$(SOURCES_TO_FORMAT) | xargs clang-format-14 -i

ifeq ($(SYSTEM),Darwin)
# A Mac runs its own checks (tests/macos); the rest of the tests run on Linux.
test: build
	cd $(BUILD) && ctest --output-on-failure --timeout 600
else
test: format-check build build-asan
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 600
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) --timeout 600
endif

$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_UNIT_ONLY=ON \
	  -DCORVANE_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14

# Every fuzz target for FUZZ_SECONDS each (make fuzz FUZZ_SECONDS=600).
fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	bash scripts/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

$(TSAN_BUILD)/build.ninja:
	cmake -S . -B $(TSAN_BUILD) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_UNIT_ONLY=ON -DCORVANE_TSAN=ON

# The tests of the multi-threaded code under ThreadSanitizer; any report fails the run. The
# suppressions name only system libraries not built with the sanitizer. Not part of `make
# test`: its own build of every library these tests link would take CI past 30 minutes.
tsan: deps $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target threaded_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan-suppressions.txt" \
	  ctest -L threads --output-on-failure -j $(JOBS) --timeout 600

bench: build
	bash scripts/run-benchmarks.sh $(BUILD)

# The Linux bundle (build/package/Corvane/) and its download
# (build/package/corvane-desktop-<version>-linux-x86_64.tar.gz); on a Mac, Corvane.app
# (build/macos/) with its signing and disk-image scripts.
ifeq ($(SYSTEM),Darwin)
package: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target corvane_macos_app
else
package: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target corvane_package
endif

# Per-user install of that bundle under $$XDG_DATA_HOME (no root), and its removal; the
# user's settings and data stay.
install: package
	sh $(BUILD)/package/Corvane/install.sh

uninstall:
	@if [ -f $(BUILD)/package/Corvane/uninstall.sh ]; then sh $(BUILD)/package/Corvane/uninstall.sh; \
	else sh "$${XDG_DATA_HOME:-$$HOME/.local/share}/corvane-desktop/Corvane/uninstall.sh"; fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
