#!/usr/bin/env bash
# Brings one CMake tree under build/ up to date. Silent when it is already.
#   build.sh TREE DESCRIPTION CMAKE_OPTION...
set -euo pipefail
cd -P "$(dirname "$0")/.."
readonly tree=build/$1 description=$2
shift 2

mkdir -p "$tree"
exec 9>"$tree/lock"
flock 9

# A tree that was copied or moved with the checkout would go on building the old sources.
if [[ ! -f $tree/build.ninja ]] ||
  ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$tree/CMakeCache.txt"; then
  cmake --fresh -S "$PWD" -B "$PWD/$tree" -G Ninja "$@" >/dev/null
fi
if [[ $(ninja -C "$tree" -n) != *"no work to do"* ]]; then
  echo "Building $description"
  (cd "$tree" && ninja --quiet -k 0)
fi
