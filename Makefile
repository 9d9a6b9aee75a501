# The front door. `make test` and `make run` do all set-up on a fresh Debian 12 machine.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
GATEWAY ?=
# REMOTE=ssh: the app in remote mode over SSH to a throw-away sshd on loopback.
REMOTE ?=
# FRESH=1: start signed out with onboarding not seen (the browser sign-in runs live).
FRESH ?=
# Let ccache reuse objects across checkouts in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true
# The precompiled Qt header is only usable from the cache with these relaxations.
export CCACHE_SLOPPINESS := pch_defines,time_macros,include_file_mtime,include_file_ctime

.PHONY: all deps configure build test check check-desktop package check-package run bench shots sanitize clean

all: build

deps:
	@scripts/install-deps.sh

# Optimised without debug information: a third less compile time and half the system time of a
# build with it. `make BUILD_TYPE=RelWithDebInfo ...` in a fresh build folder for a debugger.
BUILD_TYPE ?= Release

$(BUILD_DIR)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 300

# Static checks: formatting, `co_return` of objects that outlive the coroutine (QCoro moves
# from them), outside input read only by the strict JSON reader, comments that name no design
# document (scripts/check-comments.sh), and clazy's bug-catching checks over our sources (needs
# the build's compile_commands.json), files written only through the app's writers
# (scripts/check-file-writes.py). All run, so that one failing does not hide another.
check: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks shots
	@rc=0; JOBS=$(JOBS) scripts/check-format.sh || rc=1; \
	  scripts/check-coreturn-copies.py || rc=1; \
	  scripts/check-coroutine-forms.py || rc=1; \
	  scripts/check-file-writes.py || rc=1; \
	  scripts/check-json-readers.sh || rc=1; \
	  scripts/check-comments.sh || rc=1; \
	  JOBS=$(JOBS) scripts/check-clazy.sh $(BUILD_DIR) || rc=1; exit $$rc

# The desktop matrix (scripts/check-desktop.sh): every window, pane, dialog, menu and overlay of
# the screenshot tools under a bare session's palette and qt6ct's schemes, on laptop and large
# screens, at the display scales and font sizes desktops set, measured for contrast, fit and reach
# and read by a screen reader in a process of its own. The script runs one desktop a core (two a
# core starved the web pages); DESKTOP_JOBS=n, or JOBS=n given to make, overrides that.
DESKTOP_JOBS ?=
check-desktop: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target shots
	@$(if $(DESKTOP_JOBS),JOBS=$(DESKTOP_JOBS) )scripts/check-desktop.sh $(BUILD_DIR)

# The .deb (CPack) in $(BUILD_DIR)/package/: `sudo apt install ./$(BUILD_DIR)/package/vantrel_*.deb`.
package: build
	cmake --build $(BUILD_DIR) --target package

# The installed app checked as a user gets it (run by CI after the tests): an install into a
# temporary root starts and reaches "app ready", its desktop entry and metainfo validate, and
# lintian finds no error in the .deb.
check-package: build
	@scripts/check-package.sh $(BUILD_DIR)

# The screenshot tools (build/tools/viewshots/vantrel-viewshots, build/tools/menushots/...).
shots: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target shots

# Builds only what it starts (the `runnable` target), not the tests.
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target runnable
	@VANTREL_RUN_REMOTE=$(REMOTE) VANTREL_RUN_ANNOUNCE=$(ANNOUNCE) VANTREL_RUN_FRESH=$(FRESH) scripts/run.sh $(BUILD_DIR) $(GATEWAY)

bench: build
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# The sanitizer options are compiled into the test binaries (cmake/VantrelTargets.cmake).
sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVANTREL_SANITIZE=ON -DVANTREL_BUILD_BENCH=OFF
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD_DIR) build-asan
