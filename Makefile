# The front door. CMake does the work, in three trees under build/.

SHELL := bash
.SHELLFLAGS := -o pipefail -ec
.SILENT:
.NOTPARALLEL:
.PHONY: help boot image test bench fuzz lint format clean setup target tools tests

define HELP
make boot     boot the demo kernel in QEMU, from a plain loader and from UEFI firmware
make test     build and run every test
make image    pack a kernel into a boot image
                KERNEL=file      a raw kernel (default: the demo kernel), or
                PAYLOAD=file     a ready xz stream followed by its size word
                ZERO_FILL=bytes  memory the kernel uses behind its image (default: 0)
                OUT=file         the image (default: build/vorix-boot.img); symbols in OUT.elf
make bench    count the instructions of a boot [KERNEL=file]
make fuzz     run each fuzzer [FUZZ_SECONDS=60]
make lint     check formatting and run clang-tidy
make format   reformat the C++ sources
make clean    remove build/
endef

help:
	$(info $(HELP))
	true

# These count only on make's command line, as other tools use the same names in the environment.
# They are taken literally and handed over through the environment, so any file name will do.
setting = $(if $(filter command line,$(origin $(1))),$(or $(value $(1)),$(error $(no_value))))
no_value = $(1)= has no value: give one, or leave it out
override KERNEL := $(call setting,KERNEL)
override PAYLOAD := $(call setting,PAYLOAD)
override ZERO_FILL := $(call setting,ZERO_FILL)
override OUT := $(call setting,OUT)
export KERNEL PAYLOAD ZERO_FILL OUT
FUZZ_SECONDS := 60

ifneq ($(filter boot,$(MAKECMDGOALS)),)
$(foreach name,KERNEL PAYLOAD ZERO_FILL OUT,$(if $($(name)),$(error make boot takes no $(name): \
  it starts the demo kernel and waits for its report. To pack your own, use make image)))
endif

image: target tools
	build/tools/make-image "$$KERNEL" "$$PAYLOAD" "$$ZERO_FILL" "$${OUT:-build/vorix-boot.img}"

boot: target tools
	build/tools/make-image "" "" "" build/make-boot.img
	build/tools/boot-demo build/make-boot.img

bench: target tools
	build/tools/bench "$$KERNEL"

test: target tools tests
	echo "Running the tests"
	ctest --test-dir build/tests -j "$$(nproc)" --output-on-failure --progress --no-tests=error

fuzz: tests
	tests/fuzz/run.sh -max_total_time=$(FUZZ_SECONDS)

lint: tests
	tools/lint.sh lint

format: setup
	tools/lint.sh format

clean:
	rm -rf build

setup:
	tools/setup.sh $(MAKECMDGOALS)

target: setup
	tools/build.sh target "the ARM code" --toolchain cmake/arm.cmake

tools: setup
	tools/build.sh tools "the host tools" -DCMAKE_CXX_COMPILER=clang++

tests: setup
	tools/build.sh tests "the tests" -DCMAKE_CXX_COMPILER=clang++ -DVORIX_TESTS=ON
