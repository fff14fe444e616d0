#!/usr/bin/env bash
# Brings one CMake tree under build/ up to date. Silent when it is already.
#   build.sh TREE DESCRIPTION CMAKE_OPTION...
set -euo pipefail
cd "$(dirname "$0")/.."
readonly tree=build/$1 description=$2
shift 2

mkdir -p "$tree"
exec 9>"$tree/lock"
flock 9

[[ -f $tree/build.ninja ]] || cmake -S . -B "$tree" -G Ninja "$@" >/dev/null
if [[ $(ninja -C "$tree" -n) != *"no work to do"* ]]; then
  echo "Building $description"
  (cd "$tree" && ninja --quiet -k 0)
fi
