# Quick start:
#   make run    set up, build and start the program
#   make test   set up, build and run every test
# VANDREL_GUI=OFF builds and tests only the command-line programs, without Qt.
#
# Each target configures through a preset of CMakePresets.json (default, nogui with
# VANDREL_GUI=OFF, sanitize, fuzz) in the folder BUILD; BUILD_TYPE, when given, overrides the
# preset's build type, and CMAKE_EXTRA adds cache settings (-DVANDREL_WERROR=ON, ...).
BUILD      ?= build
BUILD_TYPE ?=
JOBS       ?= $(shell nproc)
VANDREL_GUI ?= ON
PRESET     ?= $(if $(filter OFF,$(VANDREL_GUI)),nogui,default)

# cmake --build runs the generated makefiles as sub-makes of this one; without this flag each
# of them announces every folder it enters, drowning the build's progress and the test summary.
MAKEFLAGS += --no-print-directory

.PHONY: all deps configure build run test test-sanitize test-valgrind package fuzz bench format \
        tidy clean

all: build

deps:
	@VANDREL_GUI=$(VANDREL_GUI) scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) -B $(BUILD) $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) \
	  -DVANDREL_GUI=$(VANDREL_GUI) $(CMAKE_EXTRA) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run $(BUILD)

# On a terminal --progress keeps the running tests to one line; failures and the summary stay.
test: build
	@ctest --preset $(PRESET) --test-dir $(BUILD) --output-on-failure --progress -j $(JOBS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer, in their own folder.
test-sanitize:
	@$(MAKE) --no-print-directory test PRESET=sanitize BUILD=build-sanitize

# The Debian packages (vandrel-tools, and vandrel unless VANDREL_GUI=OFF), written into $(BUILD).
package: build
	@cd $(BUILD) && cpack -G DEB

# The tests of the folders without Qt under valgrind memcheck (memory errors and leaks).
test-valgrind: build
	@scripts/test-valgrind $(BUILD)

# The libFuzzer targets, built with clang in their own folder and run FUZZ_TIME seconds each.
FUZZ_TIME ?= 60
fuzz: deps
	@cmake --preset fuzz -B build-fuzz $(if $(BUILD_TYPE),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE)) \
	  $(CMAKE_EXTRA) >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@scripts/fuzz build-fuzz $(FUZZ_TIME)

bench: build
	@bench/run $(BUILD)

# clang-tidy with .clang-tidy (the naming rule, bug and performance checks) on every source.
tidy: build
	@scripts/check-tidy $(BUILD) $(JOBS)

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build build-sanitize build-fuzz build-nogui build-release build-notest build-notest-gui
