#!/usr/bin/env bash
# Runs the fuzzers side by side. Corpora, logs and findings are kept in build/fuzz.
#   run.sh [--fresh] LIBFUZZER_OPTION...
# With --fresh the run starts from the seeds alone, so that it can be repeated.
set -euo pipefail
cd "$(dirname "$0")/../.."

work=build/fuzz
if [[ $1 == --fresh ]]; then
  shift
  work=build/fuzz-fresh
  rm -rf "$work"
fi
readonly fuzzers=(xz lzma2 load_options)
for fuzzer in "${fuzzers[@]}"; do mkdir -p "$work/$fuzzer"; done

sample() { seq 1 7 900 | sed 's/.*/line & of the sample/'; }
sample | xz --check=crc32 --arm --lzma2 >"$work/xz/seed-arm"
sample | xz --check=none --block-size=700 --threads=2 >"$work/xz/seed-blocks"
sample | xz --format=raw --lzma2 >"$work/lzma2/seed"
printf '\1\0\2abc\2\0\0d\0' >"$work/lzma2/seed-stored"
echo -n 'quiet "a=b c" efi=debug,novamap video=efifb:640x480-32,mode=0x1,list dtb=/a.dtb -- x' |
  iconv -t UTF-16LE >"$work/load_options/seed"

echo "Fuzzing ${fuzzers[*]} ($*)"
declare -A jobs
for fuzzer in "${fuzzers[@]}"; do
  "build/tests/tests/fuzz_$fuzzer" -timeout=20 -max_len=4096 "-artifact_prefix=$work/$fuzzer-" \
    "$@" "$work/$fuzzer" >"$work/$fuzzer.log" 2>&1 &
  jobs[$fuzzer]=$!
done

status=0
for fuzzer in "${fuzzers[@]}"; do
  if wait "${jobs[$fuzzer]}"; then
    echo "$fuzzer: nothing found. $(grep '^Done' "$work/$fuzzer.log")"
  else
    tail -n 60 "$work/$fuzzer.log"
    status=1
  fi
done
exit "$status"
