# Rootbrawl - top-level commands.
#   make run    install what is missing, build, start the game
#   make test   install what is missing, build, run every test
#   make fuzz   run each fuzz target for FUZZ_SECONDS (default 60)
#   make bench  build and run the benchmarks
#   make data   make the data set in res/ again from its generators
#   make balance  1000 matches of four computers at each level on every map: docs/balance.md and
#                 docs/balance.png (the back yard), docs/balance/NAME.md and .png (res/maps/NAME.tvmz)
#   make soak   four networked game processes with random input for MINUTES (default 30)
#   make soak-tsan  the same with a ThreadSanitizer build; any report fails it
#   make soak-rounds  ROUNDS rounds (default 20) back to back with "Next round": memory, connections, turnaround
#   make windows       build the 32-bit Windows executable (build-win/rootbrawl.exe)
#   make dist-windows  build-win/rootbrawl-windows.zip (the stripped executable,
#                      README.txt with the licence, and the data set listed in
#                      dist/data-files.txt) and
#                      build-win/rootbrawl-setup.exe (the installer)
#   make install       the game under PREFIX (default /usr/local; DESTDIR honoured)
#   make uninstall     removes what make install put there
#   make deb           build/rootbrawl_<version>_amd64.deb
#   make screenshots   the README's pictures in docs/screenshots, from the real game
BUILD ?= build
WIN_BUILD ?= build-win
PYTHON ?= /usr/bin/python3
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
MINUTES ?= 30
ROUNDS ?= 20
PREFIX ?= /usr/local

.PHONY: all deps build run test test-asan test-tsan test-windows fuzz bench data soak soak-tsan soak-rounds clean windows dist-windows balance \
	install uninstall deb screenshots

all: build

deps:
	@tools/install-deps

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run:
	@tools/install-deps --no-windows
	@$(MAKE) --no-print-directory build
	@tools/run-game $(BUILD)/rootbrawl-linux $(ARGS)

# A test that skipped shows as "Skipped"; as root (CI) any skip fails (tests/skips).
test: deps build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --output-junit ctest-results.xml
	@tests/skips $(BUILD)/ctest-results.xml
	@$(MAKE) --no-print-directory test-windows
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-tsan
	@$(MAKE) --no-print-directory test-fuzz

# The same unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	@cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTV_SANITIZE=ON -DTV_BENCH=OFF >/dev/null
	@cmake --build build-asan -j $(JOBS)
	@cd build-asan && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j $(JOBS) -E '^sys_' --output-junit ctest-results.xml
	@tests/skips build-asan/ctest-results.xml

# Thread tests (tests/unit/thread_*_test.cpp) under ThreadSanitizer.
test-tsan:
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTV_TSAN=ON -DTV_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS) -R '^thread_' --output-junit ctest-results.xml
	@tests/skips build-tsan/ctest-results.xml

# The Windows executable (mingw-w64 i686, cross-built) and its tests under wine.
windows:
	@cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release -DLINUX_BUILD=$(abspath $(BUILD)) >/dev/null
	@cmake --build $(WIN_BUILD) -j $(JOBS)

test-windows: windows
	@cd $(WIN_BUILD) && ctest --output-on-failure -j $(JOBS) --output-junit ctest-results.xml
	@tests/skips $(WIN_BUILD)/ctest-results.xml

dist-windows: windows
	@rm -rf $(WIN_BUILD)/zip $(WIN_BUILD)/rootbrawl-windows.zip
	@mkdir -p $(WIN_BUILD)/zip
	@cp $(WIN_BUILD)/ship/rootbrawl.exe $(WIN_BUILD)/ship/README.txt $(WIN_BUILD)/zip/
	@for f in $$(sed -e '/^#/d' -e '/^[[:space:]]*$$/d' dist/data-files.txt); do \
	  [ -f "res/$$f" ] || { echo "dist-windows: res/$$f is missing (dist/data-files.txt lists it)" >&2; exit 1; }; \
	  mkdir -p "$(WIN_BUILD)/zip/res/$$(dirname "$$f")" && cp -L "res/$$f" "$(WIN_BUILD)/zip/res/$$f" || exit 1; \
	done
	@cd $(WIN_BUILD)/zip && zip -qr ../rootbrawl-windows.zip rootbrawl.exe README.txt res
	@rm -rf $(WIN_BUILD)/zip
	@echo "$(WIN_BUILD)/rootbrawl-windows.zip"
	@test -f $(WIN_BUILD)/rootbrawl-setup.exe || { echo "no installer: makensis is missing (tools/install-deps)" >&2; exit 1; }
	@echo "$(WIN_BUILD)/rootbrawl-setup.exe"

# Only the game and its installed files are built: never the tests. The list
# of installed files is kept apart from CMake's install_manifest.txt, which
# every install from the build directory (make deb too) writes anew; beside
# it, installed_dirs.txt names the directories the install made (found by
# installing into a private staging directory first), which make uninstall
# removes again. Under sudo the configure, the build and the staging run as
# the user who called sudo, so the build directory stays theirs; only the
# install itself runs as root.
AS_USER = $(if $(and $(SUDO_USER),$(filter 0,$(shell id -u))),runuser -u $(SUDO_USER) --)
install:
	@$(AS_USER) cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@$(AS_USER) cmake --build $(BUILD) -j $(JOBS) --target rootbrawl-linux dist_linux
	@rm -rf $(BUILD)/install-stage
	@DESTDIR=$(abspath $(BUILD))/install-stage $(AS_USER) cmake --install $(BUILD) --prefix "$(PREFIX)" >/dev/null
	@rm -rf $(BUILD)/install-stage
	@DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(abspath $(BUILD))/install_manifest.txt \
	  -DOUT=$(abspath $(BUILD))/installed_dirs.txt -P cmake/new-dirs.cmake
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@cp $(BUILD)/install_manifest.txt $(BUILD)/installed_files.txt
	@$(if $(AS_USER),chown $(SUDO_USER): $(BUILD)/install_manifest.txt $(BUILD)/installed_files.txt $(BUILD)/installed_dirs.txt)

# Give it the DESTDIR that make install had; the lists are kept when nothing
# of them was found there.
uninstall:
	@DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(abspath $(BUILD))/installed_files.txt \
	  -DDIRS=$(abspath $(BUILD))/installed_dirs.txt -P cmake/uninstall.cmake
	@rm -f $(BUILD)/installed_files.txt $(BUILD)/installed_dirs.txt

deb:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target rootbrawl-linux dist_linux
	@cd $(BUILD) && { cpack -G DEB >cpack.log 2>&1 || { cat cpack.log; exit 1; }; }
	@sed -n 's/^CPack: - package: \(.*\) generated\.$$/\1/p' $(BUILD)/cpack.log

# The game hosting three computers in a network namespace (needs root).
screenshots:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target rootbrawl-linux
	@tools/screenshots $(BUILD)

# Replays every fuzz target's corpus (libFuzzer, ASan + UBSan, clang).
test-fuzz:
	@tests/fuzz/run replay

# Runs each fuzz target for FUZZ_SECONDS.
fuzz:
	@tools/install-deps
	@tests/fuzz/run fuzz $(FUZZ_SECONDS)

bench: build
	@for b in $(BUILD)/bench_*; do echo "== $$b"; tests/xrun $$b || exit 1; done

# Pictures, sounds and the maps from tools/data (deterministic); the maps
# are compiled with tvmap, which is built first, and drawn by tvmap render on
# a private Xvfb into docs/map.png, docs/maps/ and the players screen's
# previews (res/fjorp.preview.png, res/maps/NAME.preview.png).
data: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target tvmap
	@$(PYTHON) tools/data/gen.py . --tvmap $(BUILD)/tvmap

# The balance report: rootbrawl-sim plays BALANCE_MATCHES (default 1000)
# matches of four computers at each level on the back yard and on every map
# under res/maps/ (BALANCE_JOBS of them at a time); the reports and their
# plots go to docs/ and docs/balance/ (deterministic: the same seed, the
# same report).
BALANCE_MATCHES ?= 1000
BALANCE_JOBS ?= 4
balance:
	@tools/install-deps --no-windows
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target rootbrawl-sim tvmap
	@{ echo "-"; for m in res/maps/*.tvmz; do echo "$$m"; done; } | xargs -P $(BALANCE_JOBS) -I{} sh -c '\
	  if [ "{}" = - ]; then exec $(PYTHON) tools/sim/balance.py --sim $(BUILD)/rootbrawl-sim --matches $(BALANCE_MATCHES) --out docs --res res; fi; \
	  n=$$(basename {} .tvmz); t=$$($(BUILD)/tvmap dump {} | sed -n "s/^  title = //p"); \
	  exec $(PYTHON) tools/sim/balance.py --sim $(BUILD)/rootbrawl-sim --matches $(BALANCE_MATCHES) --out docs/balance --res res \
	    --map {} --title "$${t:-$$n}" --stem "$$n"'

# Networked processes on a LAN of network namespaces (needs root): crashes, memory, delay.
soak: build
	@BUILD=$(BUILD) bench/net.sh soak $(MINUTES)

soak-rounds: build
	@BUILD=$(BUILD) bench/rounds.sh soak $(ROUNDS)

# The soak with the game built with ThreadSanitizer (in build-tsan, as
# test-tsan); its reports are kept in build-tsan/soak-tsan/.
soak-tsan:
	@cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTV_TSAN=ON -DTV_BENCH=OFF >/dev/null
	@cmake --build build-tsan -j $(JOBS) --target net_probe
	@rm -rf build-tsan/soak-tsan
	@BUILD=build-tsan NET_TSAN_REPORTS=$(abspath build-tsan)/soak-tsan bench/net.sh soak $(MINUTES)

clean:
	rm -rf $(BUILD) build-asan build-tsan build-fuzz $(WIN_BUILD)
