# The two commands of the README: `make test` and `make run`. Both install the
# missing Debian packages first, then configure and build with CMake.

BUILD_DIR ?= build
BUILD_TYPE ?= Release
CMAKE_ARGS ?=
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test test-any-machine faults run bench asan tsan format format-check clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

# The suite again as a machine unlike this one: booted a minute ago, an
# ordinary user with a read-only home, one processor, the C locale, UTC+14 a
# minute before midnight, umask 077 (needs root; EACH=1 tries each alone too).
test-any-machine: build
	bash scripts/test-any-machine.sh $(if $(EACH),--each) $(BUILD_DIR)

# Every failure point of cvn, one at a time (tests/cli/cvn_faults.sh): the
# Nth allocation, thread start, folder read, open, read, write, sync or rename
# fails, and cvn must fail cleanly or give the unfaulted output. A few minutes.
faults: build
	CVN=$(BUILD_DIR)/src/cli/cvn CORVA_FAULT_LIB=$(BUILD_DIR)/tests/libcorva_fault_injection.so \
		bash tests/cli/cvn_faults.sh

run: build
	$(BUILD_DIR)/src/app/Corvane

bench: build
	$(BUILD_DIR)/bench/bench_hash

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
asan: deps
	cmake --preset asan
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# The threaded code (pipeline, command line, both window programs) under
# ThreadSanitizer; Qt's own libraries are not instrumented and are left out.
tsan: deps
	cmake --preset tsan
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure -j $(JOBS) --timeout 600 -L 'pipeline|cli|app'

format: configure
	cmake --build $(BUILD_DIR) --target format

# Needs no build: only clang-format. Leaves out the folders the script
# lists as pending; the CMake target format-check covers them too.
format-check:
	@bash scripts/install-missing.sh clang-format
	bash scripts/format-check.sh

clean:
	rm -rf $(BUILD_DIR)

# Our engine against the peer libraries (OpenSSL, libdeflate, librhash, Nettle,
# Crypto++) in one process; their packages are needed for this target only.
# Options go in PEERS_ARGS, e.g. PEERS_ARGS='--size small --method sha256'.
PEERS_ARGS ?=
.PHONY: bench-peers
bench-peers: deps
	@bash scripts/install-bench-deps.sh
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_ARGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target peers
	$(BUILD_DIR)/bench/peers $(PEERS_ARGS)

# The libFuzzer targets (fuzz/) under clang with AddressSanitizer and UBSan,
# in a tree of their own: each runs FUZZ_SECONDS on a scratch copy of its seed
# corpus (the engine's twice, accelerated and portable), failing on a crash.
FUZZ_SECONDS ?= 60
FUZZ_BUILD_DIR ?= build-fuzz
.PHONY: fuzz
fuzz: deps
	@bash scripts/install-fuzz-deps.sh
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCORVA_FUZZ=ON -DCORVA_SANITIZE=address,undefined -DCORVA_WERROR=ON \
		-DCORVA_BUILD_TESTS=OFF -DCORVA_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target fuzz_targets
	bash fuzz/run.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS)

# The Debian package (CPack, cmake/Install.cmake): build/corvane_<version>_<arch>.deb.
.PHONY: package
package: build
	cmake --build $(BUILD_DIR) --target package
