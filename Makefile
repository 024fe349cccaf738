# The two commands a player or developer needs on a fresh Debian machine:
#   make run    install what is missing, build, generate the sounds, play
#   make test   install what is missing, build, run every test (plain and sanitized)
# Further: make bench (benchmarks), make soak (long random play), make fuzz (long WAV fuzzing).
#   make windows  cross-build the game for Windows: build-windows/krushing-zeru-windows.zip
#   make package  the Debian package: build/krushing-zeru_<version>_<arch>.deb

BUILD ?= build
ASAN_BUILD ?= build-asan
WINDOWS_BUILD ?= build-windows
JOBS ?= 2

.PHONY: run test deps build build-asan bench soak fuzz clean windows soundcheck package

deps:
	@scripts/deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/krushing-zeru

build-asan: deps
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKZ_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j$(JOBS)

test: build build-asan windows
	@scripts/run-tests $(BUILD) $(ASAN_BUILD) $(WINDOWS_BUILD)

bench: build
	@scripts/run-bench $(BUILD)

# Ten hours of random play under the sanitizers, at most ten minutes of (virtual) play per seed.
soak: build-asan
	./$(ASAN_BUILD)/tests/kz_soak --hours 10 --minutes 10

fuzz: build
	scripts/fuzz $(BUILD) 10000000

# The Windows game, cross-built with mingw-w64; its libraries are built once into $(WINDOWS_BUILD)/deps.
# The sounds are the native build's.
windows: build
	@scripts/build-windows-deps $(WINDOWS_BUILD)
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DKZ_WINDOWS_DEPS=$(abspath $(WINDOWS_BUILD))/deps/prefix -DKZ_NATIVE_SOUNDS=$(abspath $(BUILD))/sounds >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j$(JOBS)
	@echo "The game for Windows: $(WINDOWS_BUILD)/krushing-zeru-windows.zip"

# The Debian package, installed under /usr (the build is configured so; the manual page names its
# folders). Dependencies come from the shared libraries the program links (dpkg-shlibdeps).
package: build
	@cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
	@cmake --build $(BUILD) -j$(JOBS)
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(WINDOWS_BUILD)

# How the sounds come across as played: speech recognised over the bed, loudness, pitch, clicks, balance.
soundcheck: build
	@scripts/soundcheck $(BUILD)
