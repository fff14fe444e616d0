#!/usr/bin/env bash
# Installs whatever the build and the tests still lack. Silent when nothing is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each Debian package, with a command or a file (a glob) that shows it is there.
readonly needs=(
  'cmake cmake'
  'ninja-build ninja'
  'clang clang++'
  'clang-format clang-format'
  'clang-tidy clang-tidy'
  'libclang-rt-dev /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a'
  'libgtest-dev /usr/include/gtest/gtest.h'
  'libgmock-dev /usr/include/gmock/gmock.h'
  'libfdt-dev /usr/include/libfdt.h'
  'libunicorn-dev /usr/include/unicorn/unicorn.h'
  'gcc-arm-none-eabi arm-none-eabi-g++'
  'libnewlib-dev /usr/include/newlib/string.h'
  'libstdc++-arm-none-eabi-dev /usr/include/newlib/c++/*/span'
  'xz-utils xz'
  'device-tree-compiler dtc'
  'qemu-system-arm qemu-system-arm'
  'qemu-efi-arm /usr/share/AAVMF/AAVMF32_CODE.fd'
  'u-boot-qemu /usr/lib/u-boot/qemu_arm/u-boot.bin'
  'swtpm swtpm'
  'sbsigntool sbsign'
  'openssl openssl'
)
readonly target_libfdt=$PWD/build/libfdt-armel

is_present() {
  if [[ $1 == /* ]]; then compgen -G "$1"; else command -v "$1"; fi >/dev/null
}

# Only Debian 12 is set up automatically; anywhere else the user is told what to do.
require_debian_12() {
  grep -qsx 'VERSION_CODENAME=bookworm' /etc/os-release && return
  echo "This is not Debian 12, so the set-up cannot do this for you: $*" >&2
  exit 1
}

as_root() {
  if ((EUID == 0)); then "$@"; else sudo "$@"; fi
}

install_missing_packages() {
  local need missing=() advice=
  for need in "${needs[@]}"; do
    if ! is_present "${need#* }"; then
      missing+=("${need%% *}")
      advice+=$'\n'"  ${need%% *}, which provides ${need#* }"
    fi
  done
  ((${#missing[@]} > 0)) || return 0

  require_debian_12 "install these, or your system's equivalents under the same paths:$advice"
  echo "Installing ${missing[*]}"
  as_root apt-get -qq update
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -qq install --no-install-recommends "${missing[@]}" >/dev/null
}

# The armel package cannot be installed beside the host's, so it is unpacked under build/.
unpack_target_libfdt() {
  [[ ! -d $target_libfdt ]] || return 0

  require_debian_12 "unpack Debian's libfdt-dev:armel into $target_libfdt"
  echo "Fetching libfdt for the target"
  local work=$target_libfdt.partial
  local apt=(apt-get -qq "-oDir::State::Lists=$work/lists" "-oDir::Cache=$work"
    -oAPT::Architectures::=armel "-oAPT::Sandbox::User=$(id -un)")
  rm -rf "$work"
  mkdir -p "$work/lists/partial"
  "${apt[@]}" update
  (cd "$work" && "${apt[@]}" download libfdt-dev:armel)
  dpkg-deb -x "$work"/libfdt-dev_*_armel.deb "$work/unpacked"
  mv "$work/unpacked" "$target_libfdt"
  rm -rf "$work"
}

install_missing_packages
unpack_target_libfdt
