#!/usr/bin/env bash
# lint.sh lint     checks the formatting and runs clang-tidy
# lint.sh format   reformats
set -euo pipefail
cd "$(dirname "$0")/.."

readonly target_folders=(boot decoder demo efi image lib) host_folders=(tests tools)
mapfile -t sources < <(find "${target_folders[@]}" "${host_folders[@]}" -regex '.*\.\(cpp\|h\)')

if [[ $1 == format ]]; then
  exec clang-format -i "${sources[@]}"
fi

echo "Checking the formatting"
clang-format --dry-run --Werror "${sources[@]}"

# tidy FOLDER... -- CLANG_TIDY_ARGUMENT...
tidy() {
  local folders=()
  while [[ $1 != -- ]]; do folders+=("$1") && shift; done
  shift
  find "${folders[@]}" -name '*.cpp' |
    xargs -P "$(nproc)" -I '{}' clang-tidy --quiet '{}' "$@" 2>&1 |
    sed '/^[0-9]* warnings* generated\.$/d'
}

echo "Running clang-tidy on the ARM code"
mapfile -t arm_includes < <(arm-none-eabi-g++ -xc++ -E -v /dev/null 2>&1 |
  sed -n 's|^ \(/.*arm-none-eabi/include.*\)|-isystem\1|p')
tidy "${target_folders[@]}" -- -- --target=armv7a-none-eabi -std=gnu++20 -ffreestanding \
  -fno-exceptions -Wno-unknown-attributes -I. -isystem build/libfdt-armel/usr/include \
  "${arm_includes[@]}"

echo "Running clang-tidy on the tools and tests"
tidy "${host_folders[@]}" -- -p build/tests
