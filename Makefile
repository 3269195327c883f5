# The two commands of the product:
#   make demo   set up, build, and run a short scenario on a fresh temporary home
#   make test   set up, build, and run every test
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

# The build tool runs under this make; keep its output to what matters.
MAKEFLAGS += --no-print-directory

DEB_PACKAGES := build-essential cmake pkg-config liblmdb-dev libsqlite3-dev libssl-dev \
                nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev \
                python3 python3-pytest python3-venv python3-setuptools python3-wheel python3-mypy clang libclang-rt-14-dev sqlite3 \
                libcpp-httplib-dev libjs-chart.js chromium chromium-driver python3-selenium

# What `make deb` needs beyond DEB_PACKAGES: the Debian packaging tools.
DEB_TOOLS := dpkg-dev debhelper dh-python python3-all fakeroot lintian

# The sanitizer build (AddressSanitizer, UndefinedBehaviorSanitizer, clang,
# Debug) of the whole suite and of the fuzz targets.
SANITIZE_DIR ?= build-asan
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 20

.PHONY: all deps deb-deps install-missing configure build test demo bench deb clean sanitize-build sanitize fuzz

all: build

deps:
	@$(MAKE) install-missing PACKAGES="$(DEB_PACKAGES)"

deb-deps: deps
	@$(MAKE) install-missing PACKAGES="$(DEB_TOOLS)"

# install-missing PACKAGES="...": apt-get installs those not installed yet
# (as root), or names them.
install-missing:
	@missing=""; for p in $(PACKAGES); do \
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

# Only the programs the demo runs; the tests are built by make test.
demo: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target programs
	@BUILD_DIR=$(BUILD_DIR) sh programs/demo.sh

# The benchmarks have an option of their own and are never part of `all`.
bench: configure
	@cmake -S . -B $(BUILD_DIR) -DQUILL_BUILD_BENCH=ON >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/bin/bench_*; do echo "== $$b"; $$b; done

# The Debian packages, built with the standard tools from a copy of the
# tree (so that nothing lands beside it), with the suite run inside the
# package build (DEB_CHECK=no: without), checked with lintian, then
# unpacked into a temporary root and used (tests/abi/install/deb_test.sh).
DEB_DIR = $(BUILD_DIR)/deb
DEB_CHECK ?= yes
deb: deb-deps
	@rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/quillapi
	@git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xf - -C $(DEB_DIR)/quillapi
	@cd $(DEB_DIR)/quillapi && DEB_BUILD_OPTIONS="$(if $(filter no,$(DEB_CHECK)),nocheck )parallel=$(JOBS)" \
	  dpkg-buildpackage -b -us -uc $(if $(filter no,$(DEB_CHECK)),-Pnocheck) > ../build.log 2>&1 || \
	  { tail -n 40 ../build.log; exit 1; }
	@ls $(DEB_DIR)/*.deb
	@lintian --fail-on error,warning --info $(DEB_DIR)/*.changes
	@sh tests/abi/install/deb_test.sh $(DEB_DIR)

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
