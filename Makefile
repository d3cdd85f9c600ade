# Entry points: `make run`, `make test`, `make bench`, `make gui`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test test-sanitize run gui bench clean fuzz package install

all: build

deps:
	bash scripts/install-deps.sh

# The packages are looked for once per build folder, and again when their list changes.
$(BUILD_DIR)/.deps-installed: scripts/install-deps.sh
	bash scripts/install-deps.sh
	@mkdir -p $(BUILD_DIR) && touch $@

configure: $(BUILD_DIR)/.deps-installed
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The whole suite, then the engine suite again under AddressSanitizer and UBSan, closed by one line
# "N passed, M failed" over both.
test: build
	@bash scripts/run-tests.sh $(BUILD_DIR) $(SANITIZE_DIR) $(JOBS)

test-sanitize: $(BUILD_DIR)/.deps-installed
	bash scripts/build-sanitized.sh $(SANITIZE_DIR) $(JOBS)
	cd $(SANITIZE_DIR) && ctest --output-on-failure -j $(JOBS)

run: build
	bash scripts/run-example.sh $(BUILD_DIR)

# The windows read their filter files from the working directory: the examples have both.
gui: build
	cd examples && $(abspath $(BUILD_DIR))/app/quarvel-rights-analyzer

# A Debian package of the two programs, the desktop entry and the icon, in $(BUILD_DIR).
package: build
	cmake --build $(BUILD_DIR) --target package

# Installs under PREFIX (default /usr/local).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

# The libFuzzer targets, built with clang, each run for $(FUZZ_TIME) seconds on its own corpus
# folder. Not part of `make test`.
FUZZ_DIR ?= build-fuzz
FUZZ_TIME ?= 60
fuzz:
	bash scripts/install-deps.sh --fuzz
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUARVEL_FUZZ=ON -DQUARVEL_UNITY_BUILD=OFF -DQUARVEL_BUILD_GUI=OFF -DQUARVEL_BUILD_TESTS=OFF -DQUARVEL_BUILD_BENCH=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_targets
	@for f in $(FUZZ_DIR)/fuzz/*_fuzz; do \
	  corpus=$(FUZZ_DIR)/corpus/$$(basename $$f); mkdir -p $$corpus; \
	  seeds=fuzz/seeds/$$(basename $$f); [ -d $$seeds ] || seeds=; \
	  echo "== $$f"; $$f -max_total_time=$(FUZZ_TIME) -artifact_prefix=$(FUZZ_DIR)/ $$corpus $$seeds || exit 1; done

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
