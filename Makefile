# Zapic — the two commands a newcomer needs are `make run` and `make test`.
BUILD      ?= build
GENERATOR  ?= Ninja
JOBS       ?= 2
CMAKE_ARGS ?=
FILE       ?=

# Debian packages the project needs to build, test, benchmark and fuzz.
PACKAGES = build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev \
           qt6-base-dev qt6-translations-l10n libgl-dev libjpeg62-turbo-dev libpng-dev libjpeg-turbo-progs libsane-dev sane-utils \
           libgtest-dev libgmock-dev libbenchmark-dev libgif-dev libcanberra-dev libturbojpeg0-dev libexif-dev \
           liblcms2-dev libwebp-dev libtiff-dev libjxl-dev \
           libavif-dev libheif-dev librsvg2-dev libimagequant-dev libopenexr-dev \
           xvfb xauth x11-apps x11-utils openbox xdotool xclip imagemagick xdg-utils desktop-file-utils \
           libglib2.0-bin gsettings-desktop-schemas dconf-gsettings-backend gifsicle valgrind fonts-dejavu-core \
           pandoc librsvg2-bin appstream bash-completion dpkg-dev file lintian

# Only the benchmarks need these: the viewers Zapic is measured against, and what drives them.
BENCH_PACKAGES = feh qimgv geeqie openbox python3-xlib

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

PREFIX     ?= /usr/local

.PHONY: setup build run test test-desktop test-sanitize bench fuzz screenshot install deb clean

# Installs those of the packages named that are not installed yet.
define install-missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi
endef

setup:
	$(call install-missing,$(PACKAGES))

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G $(GENERATOR) $(CMAKE_ARGS)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/zapic $(FILE)

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300 -LE desktop

# What only a real window manager shows (titles, full screen over a panel, window placement), on
# a private Xvfb with openbox: slower and timing-dependent, so kept out of `make test`.
test-desktop: build
	cd $(BUILD) && ctest --output-on-failure -L desktop

# The program folder goes to $(PREFIX)/lib/zapic, the commands to $(PREFIX)/bin, the desktop
# files, icons and manual pages below $(PREFIX)/share. Needs sudo only for a prefix the user
# cannot write.
install: build
	@if [ -w "$(PREFIX)" ] || mkdir -p "$(PREFIX)" 2>/dev/null && [ -w "$(PREFIX)" ]; then \
	  cmake --install $(BUILD) --prefix "$(PREFIX)" --strip; \
	else \
	  $(SUDO) cmake --install $(BUILD) --prefix "$(PREFIX)" --strip; \
	fi

# The Debian package $(BUILD)/zapic_<version>_amd64.deb, checked by lintian (which fails on an error).
deb: build
	rm -f $(BUILD)/zapic_*.deb
	cd $(BUILD) && cpack -G DEB
	lintian --tag-display-limit 0 $(BUILD)/zapic_*_amd64.deb

# Includes PainterStressTest (tests/gif/painter_test.cpp): 50 GIFs drawn, reset and destroyed
# while their painter threads run must pass with no AddressSanitizer or leak report.
test-sanitize: setup
	cmake -S . -B build-sanitize -G $(GENERATOR) -DZAPIC_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 900

bench: setup
	$(call install-missing,$(BENCH_PACKAGES))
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
