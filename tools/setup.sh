#!/usr/bin/env bash
# Installs whatever the given goals of make still lack. Silent when nothing is missing.
#   setup.sh GOAL...
set -euo pipefail
cd "$(dirname "$0")/.."

# The groups of packages that each goal uses.
declare -rA groups_of=(
  [target]='cmake arm'
  [tools]='cmake clang'
  [tests]='cmake clang test-libraries'
  [image]='cmake clang arm xz'
  [boot]='cmake clang arm xz qemu edk2'
  [bench]='cmake clang arm xz qemu u-boot'
  [test]='cmake clang arm xz qemu edk2 u-boot test-libraries test-commands'
  [fuzz]='cmake clang xz test-libraries'
  [lint]='cmake clang arm test-libraries format tidy'
  [format]='format'
  [setup]='cmake clang arm xz qemu edk2 u-boot test-libraries test-commands format tidy'
)

# A group, a Debian package, and a command or a file (a glob) that shows the package is there.
readonly packages=(
  'cmake cmake cmake'
  'cmake ninja-build ninja'
  'clang clang clang++'
  'arm gcc-arm-none-eabi arm-none-eabi-g++'
  'arm libnewlib-dev /usr/include/newlib/string.h'
  'arm libstdc++-arm-none-eabi-dev /usr/include/newlib/c++/*/span'
  'xz xz-utils xz'
  'qemu qemu-system-arm qemu-system-arm'
  'edk2 qemu-efi-arm /usr/share/AAVMF/AAVMF32_CODE.fd'
  'u-boot u-boot-qemu /usr/lib/u-boot/qemu_arm/u-boot.bin'
  'test-libraries libclang-rt-dev /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a'
  'test-libraries libgtest-dev /usr/include/gtest/gtest.h'
  'test-libraries libgmock-dev /usr/include/gmock/gmock.h'
  'test-libraries libfdt-dev /usr/include/libfdt.h'
  'test-libraries libunicorn-dev /usr/include/unicorn/unicorn.h'
  'test-commands device-tree-compiler dtc'
  'test-commands swtpm swtpm'
  'test-commands sbsigntool sbsign'
  'test-commands openssl openssl'
  'format clang-format clang-format'
  'tidy clang-tidy clang-tidy'
)
readonly target_libfdt=$PWD/build/libfdt-armel
readonly libfdt_headers=usr/include libfdt_library=usr/lib/arm-linux-gnueabi

wanted=' '
for goal; do wanted+="${groups_of[$goal]-} "; done

is_wanted() { [[ $wanted == *" $1 "* ]]; }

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
  local row group package proof missing=() advice=
  for row in "${packages[@]}"; do
    read -r group package proof <<<"$row"
    if is_wanted "$group" && ! is_present "$proof"; then
      missing+=("$package")
      advice+=$'\n'"  $package, which provides $proof"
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
  [[ -f $target_libfdt/$libfdt_headers/libfdt.h && -f $target_libfdt/$libfdt_library/libfdt.a ]] &&
    return

  require_debian_12 "get libfdt for the target.
  Download Debian 12's package libfdt-dev for the armel architecture, and unpack it into
    $target_libfdt
  with 'dpkg-deb -x libfdt-dev_*_armel.deb FOLDER', or with 'ar x' and then tar on its data.tar.xz.
  Two folders there are used: $libfdt_headers (the headers) and $libfdt_library (libfdt.a).
  'make clean' removes them, so keep the package."
  echo "Fetching libfdt for the target"
  local work=$target_libfdt.partial
  local apt=(apt-get -qq "-oDir::State::Lists=$work/lists" "-oDir::Cache=$work"
    -oAPT::Architectures::=armel "-oAPT::Sandbox::User=$(id -un)")
  rm -rf "$work" "$target_libfdt"
  mkdir -p "$work/lists/partial"
  "${apt[@]}" update
  (cd "$work" && "${apt[@]}" download libfdt-dev:armel)
  dpkg-deb -x "$work"/libfdt-dev_*_armel.deb "$work/unpacked"
  mv "$work/unpacked" "$target_libfdt"
  rm -rf "$work"
}

mkdir -p build
exec 9>build/setup.lock
flock 9

install_missing_packages
if is_wanted arm; then unpack_target_libfdt; fi
