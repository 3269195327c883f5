# The two commands of the product:
#   make demo   set up, build, and run a short scenario on a fresh temporary home
#   make test   set up, build, and run every test
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The build tool runs under this make; keep its output to what matters.
MAKEFLAGS += --no-print-directory

DEB_PACKAGES := build-essential cmake pkg-config liblmdb-dev libsqlite3-dev \
                nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev \
                clang libclang-rt-14-dev

# The sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer, clang,
# Debug) of the whole suite and of the fuzz targets.
SANITIZE_DIR ?= build-asan
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 20

.PHONY: all deps configure build test demo bench clean sanitize-build sanitize fuzz

all: build

deps:
	@missing=""; for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "Installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Install them with: sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DQUILL_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: build
	@BUILD_DIR=$(BUILD_DIR) sh programs/demo.sh

bench: build
	@for b in $(BUILD_DIR)/bin/bench_*; do echo "== $$b"; $$b; done

sanitize-build: deps
	@CC=clang CXX=clang++ cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=Debug -DQUILL_SANITIZE=ON \
	  -DQUILL_FUZZ=ON -DQUILL_BUILD_BENCH=OFF -DQUILL_WERROR=$(WERROR) >/dev/null
	@cmake --build $(SANITIZE_DIR) -j $(JOBS)

# Every test under the sanitizers; any report fails the test.
sanitize: sanitize-build
	@ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_DIR) --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS, from the seeds in fuzz/seeds.
fuzz: sanitize-build
	@sh fuzz/run.sh $(SANITIZE_DIR)/bin $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
