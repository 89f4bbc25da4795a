# Velix: `make run` and `make test` work on a fresh Debian 12 machine.
SHELL := /bin/bash
BUILD ?= build
JOBS ?= $(shell nproc)

# The program people install: optimised, without test hooks or unit tests.
RELEASE_BUILD ?= $(BUILD)/release
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all deps build run test test-unit test-web test-pages test-e2e test-package check format bench clean \
	release install uninstall package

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

$(RELEASE_BUILD)/CMakeCache.txt:
	cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release \
		-DVELIX_BUILD_TESTS=OFF >/dev/null

release: deps $(RELEASE_BUILD)/CMakeCache.txt
	cmake --build $(RELEASE_BUILD) -j$(JOBS) --target velix velix_icons

install: release
	@packaging/install.sh install $(RELEASE_BUILD) "$(DESTDIR)" "$(PREFIX)"

uninstall:
	@packaging/install.sh uninstall "$(DESTDIR)" "$(PREFIX)"

package: release
	@packaging/build-deb.sh $(RELEASE_BUILD) $(BUILD)

# Builds the package, then installs it into a test root and starts it there.
test-package: build package
	VELIX_DEB=$$(ls -t $(BUILD)/velix_*.deb | head -1) python3 -m unittest discover -s tests/package -p '*_test.py' -v

check: deps $(BUILD)/CMakeCache.txt
	@scripts/check.sh $(BUILD)

format: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format -i
	cd web && npx prettier --write .

bench: build
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) web/dist
