# A thin layer over the CMake presets. Every target first installs what is
# missing (cmake/install-deps.sh, which does nothing the second time).

PRESET ?= $(if $(CI),ci,default)
BUILD  := build
JOBS   ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build test demo bench install format sanitize fuzz clean

all: build

deps:
	@cmake/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake --preset $(PRESET)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	examples/demo/run $(BUILD)

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

bench: build
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks
	benchmarks/run $(BUILD) > $(BUILD)/bench.tsv
	@cat $(BUILD)/bench.tsv

format:
	git ls-files '*.c' '*.h' '*.cpp' '*.hpp' '*.cc' '*.hh' '*.icc' | xargs clang-format -i

# Undefined behaviour fails the test that meets it. A thread left unjoined is not reported:
# a std::thread that is never joined already ends the program, and an announced exit (a missing
# calibration, a raw file that contradicts itself) leaves the application's threads as they are.
# Findings inside libraries we do not build are suppressed in tests/sanitize/.
sanitize: deps
	cmake --preset sanitize
	cmake --build $(BUILD)/sanitize -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(BUILD)/sanitize --output-on-failure -j $(JOBS)
	cmake --preset tsan
	cmake --build $(BUILD)/tsan -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1:report_thread_leaks=0:suppressions=$(CURDIR)/tests/sanitize/tsan.supp \
	  ctest --test-dir $(BUILD)/tsan --output-on-failure -j $(JOBS)

fuzz:
	@cmake/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build $(BUILD)/fuzz -j $(JOBS) --target fuzzers
	tests/fuzz/run $(BUILD)/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
