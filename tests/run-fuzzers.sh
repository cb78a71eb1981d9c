#!/usr/bin/env bash
# Runs every libFuzzer target briefly: run-fuzzers.sh <bin dir> <seconds> [jobs].
# Each target fuzzes for the same time however many run side by side, so
# running one per processor shortens the wall time, not the fuzzing.
set -euo pipefail
bin="$1"; secs="$2"; jobs="${3:-1}"
supp="$(cd "$(dirname "$0")" && pwd)/lsan.supp"
corpora="$(cd "$(dirname "$0")/../fuzz/corpus" && pwd)"
shopt -s nullglob
targets=("$bin"/zv_fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then echo "No fuzz targets."; exit 0; fi

# One target: its corpus copied into a scratch folder, its log kept (and
# its tail printed) only when it fails.
fuzz_one() {
  local t="$1" name work
  name=$(basename "$t")
  work=$(mktemp -d)
  [ -d "$corpora/${name#zv_fuzz_}" ] && cp -r "$corpora/${name#zv_fuzz_}"/. "$work"/ 2>/dev/null || true
  echo "Fuzzing $name for ${secs}s"
  if ! ASAN_OPTIONS=allocator_may_return_null=1 LSAN_OPTIONS=suppressions="$supp" "$t" -max_total_time="$secs" \
      -rss_limit_mb=2048 -print_final_stats=0 -artifact_prefix="$work.crash-" "$work" >"$work.log" 2>&1; then
    tail -50 "$work.log"
    echo "FAILED: $name (input kept as $work.crash-*)"
    return 1
  fi
  rm -rf "$work" "$work.log"
}

failed=0
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ "$failed" -eq 0 ] || { echo "Fuzz targets failed."; exit 1; }
echo "Fuzz targets passed."
