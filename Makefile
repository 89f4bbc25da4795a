# Velix: `make run` and `make test` work on a fresh Debian 12 machine.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test test-unit test-web test-pages test-e2e check format bench clean

all: build

deps:
	@scripts/install-deps.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run.sh $(BUILD)/velix

test: build
	@scripts/test-all.sh $(BUILD)

test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-web: deps
	cd web && npx vitest run

test-pages: build
	cd web && npm run --silent test:pages

test-e2e: build
	python3 -m unittest discover -s tests/e2e -p '*_test.py' -v

check: deps $(BUILD)/CMakeCache.txt
	@scripts/check.sh $(BUILD)

format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
	cd web && npx prettier --write .

bench: build
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) web/dist
