# Zorvane: `make run` plays, `make test` checks. Both install what is
# missing first, so a fresh Debian machine needs nothing else.

PACKAGES := build-essential cmake ninja-build pkg-config libgtest-dev libbenchmark-dev clang libclang-rt-14-dev \
  lld libsdl2-dev libsdl2-image-dev libx11-dev libopenal-dev liblua5.1-0-dev libvorbis-dev \
  libglu1-mesa-dev libgl-dev libegl-dev libfreetype-dev libpng-dev libcairo2-dev fonts-dejavu-core \
  xvfb xauth xfonts-base xdotool evilwm imagemagick sox libbox2d-dev

BUILD    ?= build
JOBS     ?= $(shell nproc)
FUZZ_SECONDS ?= 8
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps release debug optimized asan tsan run test bench clean

all: release

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing missing packages:" $$missing; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq --no-install-recommends $$missing; \
	fi

# One release tree serves the game and the benchmarks; `run` builds only
# the game (and what it reads), `bench` the benchmark programs.
RELEASE_CONFIGURE := cmake -S . -B $(BUILD)/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_BUILD_TESTS=OFF -DZV_BUILD_BENCH=ON

release: deps
	$(RELEASE_CONFIGURE)
	cmake --build $(BUILD)/release -j $(JOBS)

debug: deps
	cmake -S . -B $(BUILD)/debug -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_BUILD_BENCH=OFF
	cmake --build $(BUILD)/debug -j $(JOBS)

# The GCC tree that `make test` runs: optimized at the level the game
# ships with (cmake/Warnings.cmake), its asserts kept. The two clang trees
# build debug code: the address tree's unoptimized, the race tree's at -O1.
optimized: deps
	cmake -S . -B $(BUILD)/optimized -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_KEEP_ASSERTS=ON -DZV_BUILD_BENCH=OFF
	cmake --build $(BUILD)/optimized -j $(JOBS)

# One clang build with AddressSanitizer + UBSan serves the unit tests and
# the libFuzzer targets.
asan: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DZV_SANITIZE=ON -DZV_FUZZ=ON -DZV_BUILD_BENCH=OFF
	cmake --build $(BUILD)/asan -j $(JOBS)

# ThreadSanitizer (clang): only the engine and the tests whose code runs
# threads, kept small for the time it adds to `make test`.
tsan: deps
	CC=clang CXX=clang++ cmake -S . -B $(BUILD)/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DZV_TSAN=ON -DZV_BUILD_BENCH=OFF -DZV_BUILD_CONTENT=OFF
	cmake --build $(BUILD)/tsan -j $(JOBS)

run: deps
	$(RELEASE_CONFIGURE)
	cmake --build $(BUILD)/release -j $(JOBS) --target zorvane
	@cd $(BUILD)/release/bin && \
	if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: running the game under a virtual display (Xvfb)."; \
	  ZORVANE_HEADLESS=1 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" ./zorvane; \
	else \
	  ./zorvane; \
	fi

test: optimized asan tsan
	cd $(BUILD)/optimized && ctest --output-on-failure -j $(JOBS)
	cd $(BUILD)/asan && ctest --output-on-failure -j $(JOBS) -L "unit|leak"
	cd $(BUILD)/tsan && ctest --output-on-failure -j $(JOBS) -L threads
	@tests/run-fuzzers.sh $(BUILD)/asan/bin $(FUZZ_SECONDS) $(JOBS)

bench: deps
	$(RELEASE_CONFIGURE)
	cmake --build $(BUILD)/release -j $(JOBS) --target zv_benches
	@for b in $(BUILD)/release/bin/zv_bench_*; do $$b; done

clean:
	rm -rf $(BUILD)
