# newton: the two everyday commands.
#   make run   builds the program and runs it here, with its message file on PATH
#   make test  installs what is missing, builds, and runs every test
BUILD ?= build

.PHONY: run test build deps

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j2

run: build
	PATH="$(abspath $(BUILD)):$$PATH" $(BUILD)/newton

deps:
	scripts/install-deps.sh

test: deps build
	ctest --test-dir $(BUILD) --output-on-failure -j2
