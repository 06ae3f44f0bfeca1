# Zapic — the two commands a newcomer needs are `make run` and `make test`.
BUILD      ?= build
GENERATOR  ?= Ninja
JOBS       ?= 2
CMAKE_ARGS ?=
FILE       ?=

# Debian packages the project needs to build, test, benchmark and fuzz.
PACKAGES = build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev \
           qt6-base-dev libgl-dev libjpeg62-turbo-dev libpng-dev libjpeg-turbo-progs libsane-dev sane-utils \
           libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libturbojpeg0-dev libexif-dev \
           xvfb xauth x11-apps xdotool imagemagick xdg-utils desktop-file-utils \
           libglib2.0-bin gsettings-desktop-schemas dconf-gsettings-backend gifsicle valgrind fonts-dejavu-core

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: setup build run test test-sanitize bench fuzz screenshot clean

setup:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_ARGS)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/zapic $(FILE)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

# Includes PainterStressTest (tests/gif/painter_test.cpp): 50 GIFs drawn, reset and destroyed
# while their painter threads run must pass with no AddressSanitizer or leak report.
test-sanitize: setup
	cmake -S . -B build-sanitize -G $(GENERATOR) -DZAPIC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 900

bench: setup
	cmake -S . -B build-bench -G $(GENERATOR) -DZAPIC_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build build-bench -j $(JOBS)
	bench/run-all build-bench

FUZZ_SECONDS ?= 60
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G $(GENERATOR) -DZAPIC_FUZZ=ON -DZAPIC_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build-fuzz -j $(JOBS)
	fuzz/run-all build-fuzz $(FUZZ_SECONDS)

screenshot: build
	tools/screenshot.sh $(BUILD)/bin/zapic screenshot.png $(FILE)

clean:
	rm -rf $(BUILD) build-sanitize build-bench build-fuzz
