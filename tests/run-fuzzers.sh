#!/usr/bin/env bash
# Runs every libFuzzer target briefly: run-fuzzers.sh <bin dir> <seconds>.
set -euo pipefail
bin="$1"; secs="$2"
supp="$(cd "$(dirname "$0")" && pwd)/lsan.supp"
shopt -s nullglob
targets=("$bin"/zv_fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "No fuzz targets."; exit 0; fi
for t in "${targets[@]}"; do
  name=$(basename "$t")
  corpus="$(dirname "$0")/../fuzz/corpus/${name#zv_fuzz_}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "Fuzzing $name for ${secs}s"
  ASAN_OPTIONS=allocator_may_return_null=1 LSAN_OPTIONS=suppressions="$supp" "$t" -max_total_time="$secs" -rss_limit_mb=2048 -print_final_stats=0 \
    -artifact_prefix="$work.crash-" "$work" >"$work.log" 2>&1 || { tail -50 "$work.log"; echo "FAILED: $name (input kept as $work.crash-*)"; exit 1; }
  rm -rf "$work" "$work.log"
done
echo "Fuzz targets passed."
