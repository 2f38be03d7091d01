# newton: the two everyday commands.
#   make run   builds the program alone and runs it here, with its message file on PATH
#   make test  installs what is missing, builds, and runs every test:
#              the Linux suite, the Debian package checked and run, the same
#              suite under the sanitizers, short fuzzing runs, and the
#              end-to-end cases against newton.exe under Wine
# and the packages:
#   make package  the Debian package (build/) and the Windows zip (build-win/)
BUILD ?= build

.PHONY: run test configure build deps package test-linux test-package test-sanitize test-fuzz test-windows

configure:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j2

# The program and its message file, not the tests and benchmarks.
run: configure
	cmake --build $(BUILD) -j2 --target newton
	PATH="$(abspath $(BUILD)):$$PATH" $(BUILD)/newton

deps:
	scripts/install-deps.sh

package:
	scripts/package.sh

test: deps
	$(MAKE) test-linux
	$(MAKE) test-package
	$(MAKE) test-sanitize
	$(MAKE) test-fuzz
	$(MAKE) test-windows

test-linux: build
	ctest --test-dir $(BUILD) --output-on-failure -j2 -LE windows

# The .deb built, checked by lintian, unpacked and run from there.
test-package:
	scripts/test-package.sh

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNEWTON_SANITIZE=ON -DNEWTON_BENCHMARKS=OFF
	cmake --build build-asan -j2
	ctest --test-dir build-asan --output-on-failure -j2

# Each libFuzzer harness for a bounded time, from the seeds in fuzz/corpus.
test-fuzz:
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DNEWTON_FUZZ=ON -DNEWTON_TESTS=OFF -DNEWTON_BENCHMARKS=OFF
	cmake --build build-fuzz -j2
	ctest --test-dir build-fuzz --output-on-failure

# newton.exe, cross-compiled, against the end-to-end cases under Wine.
test-windows:
	scripts/test-windows.sh
