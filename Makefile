# The commands people type. Everything is built by CMake in three trees:
#   $(BUILD_DIR)/win32  the engine, Windows tests and test helpers (mingw-w64 i686)
#   $(BUILD_DIR)/win64  the builder for Windows, veldrane.exe, and its unit tests (mingw-w64 x86-64)
#   $(BUILD_DIR)/host   portable code, the builder, unit tests, fuzzers, end-to-end tests
# BUILD_DIR and DIST_DIR may be overridden, so several checkouts or people can build side by side.
BUILD_DIR ?= build
DIST_DIR ?= dist
B := $(abspath $(BUILD_DIR))
D := $(abspath $(DIST_DIR))
JOBS ?= $(shell nproc)
export VD_BUILD_DIR := $(B)
export VD_DIST := $(D)

.PHONY: all engine windows-builder builder test demo bench screenshots bootstrap clean format

all: builder

bootstrap:
	scripts/bootstrap

$(B)/win32/build.ninja:
	cmake --preset win32 -B $(B)/win32 -DVD_DIST=$(D) >/dev/null

$(B)/host/build.ninja:
	cmake --preset host -B $(B)/host -DVD_DIST=$(D) -DVD_WIN32_BINARY_DIR=$(B)/win32 \
	  -DVD_WIN64_BINARY_DIR=$(B)/win64 >/dev/null

$(B)/win64/build.ninja:
	cmake --preset win64-builder -B $(B)/win64 -DVD_DIST=$(D) >/dev/null

engine: $(B)/win32/build.ninja
	cmake --build $(B)/win32 -j $(JOBS)

# The Windows builder carries the engine, as the Linux one does.
windows-builder: engine $(B)/win64/build.ninja
	cmake --build $(B)/win64 -j $(JOBS)

builder: engine windows-builder $(B)/host/build.ninja
	cmake --build $(B)/host -j $(JOBS)

test: all
	scripts/run-tests

demo: all
	scripts/demo

bench: all
	bench/run

# Every wizard page in each layout, English and German, 96 and 144 DPI, into docs/images/.
screenshots: all
	scripts/screenshots

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(B) $(D)
