#!/usr/bin/env bash
# A bounded fuzz run: fuzz/run.sh BUILD_DIR [SECONDS] [image|lzw|deflate], BUILD_DIR configured with FRAMESMITH_FUZZ
# (and FRAMESMITH_SANITIZE), e.g. by scripts/test-sanitized.sh. The image target starts from the shared corpus
# (all three folders), the WebP, APNG, AVIF and video seeds in fuzz/seeds, and what earlier runs in BUILD_DIR kept. Prints the run's figures, and fails on any
# find, which it leaves in BUILD_DIR/fuzz-TARGET/found for tests/regressions. The deflate target starts from the
# seeds fuzz/seeds/make_deflate_seeds.py writes into BUILD_DIR/fuzz-deflate/seeds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "$1" && pwd)
seconds=${2:-90}
target=${3:-image}
fuzzer=$build_dir/fuzz/framesmith_fuzz_$target
work=$build_dir/fuzz-$target
mkdir -p "$work/corpus" "$work/found"

options=(-max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$work/found/")
seeds=()
if [[ $target == image ]]; then
  # Inputs are cut at 32 KiB: long enough for many frames, short enough for hundreds of runs a second. A hang
  # is an input that takes over 10 s (the slowest sound ones take under half a second).
  options+=(-max_len=32768 -timeout=10 -dict="$root/fuzz/gif.dict")
  shared_corpus=${FRAMESMITH_CORPUS_DIR:-$root/../shared/corpus}
  for folder in gif-suite real hostile; do
    if [[ -d $shared_corpus/$folder ]]; then seeds+=("$shared_corpus/$folder"); fi
  done
  if ((${#seeds[@]} == 0)); then echo "fuzz: shared corpus not found at $shared_corpus; starting from fuzz/seeds"; fi
  seeds+=("$root/fuzz/seeds")
elif [[ $target == deflate ]]; then
  # Long enough for several blocks of each kind and matches across rows.
  options+=(-max_len=131072 -timeout=10)
  # Rows of one to three bytes, inputs past the window and streams of several blocks, which mutation reaches
  # slowly from short inputs.
  if command -v python3 >/dev/null; then
    python3 "$root/fuzz/seeds/make_deflate_seeds.py" "$work/seeds"
    seeds+=("$work/seeds")
  else
    echo "fuzz: no python3 to write the deflate seeds; starting from what earlier runs kept"
  fi
else
  options+=(-max_len=4096 -timeout=10)
fi

status=0
started=$(date +%s)
"$fuzzer" "${options[@]}" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1 || status=$?
elapsed=$(($(date +%s) - started))

executions=$(awk '/stat::number_of_executed_units/ {print $2}' "$work/log")
# libFuzzer's last status line: "corp: inputs/size" of the corpus in use at the end, seeds included.
corpus=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$work/log" | tail -n 1 | cut -d' ' -f2)
finds=$(find "$work/found" -type f | wc -l)
echo "fuzz $target: ${executions:-?} executions in $elapsed s, corpus ${corpus%%/*} inputs (${corpus#*/})," \
  "$finds finds"
if ((status != 0 || finds != 0)); then
  grep -v '^INFO:' "$work/log" | tail -n 60
  echo "fuzz $target: failed; inputs in $work/found"
  exit 1
fi
