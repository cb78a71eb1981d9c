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

# Each target may grow to its RSS limit before libFuzzer stops it: no more
# run at once than the memory available holds, and always at least one.
rss_mb=2048
[[ "$jobs" =~ ^[0-9]+$ ]] && [ "$jobs" -ge 1 ] || jobs=1
avail_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || true)
if [[ "$avail_mb" =~ ^[0-9]+$ ]]; then
  fit=$((avail_mb / rss_mb))
  [ "$fit" -ge 1 ] || fit=1
  [ "$jobs" -le "$fit" ] || jobs=$fit
fi

# A failed target's log is printed whole once every target has ended, so
# that it does not interleave with the others' lines.
failures=$(mktemp -d)
trap 'rm -rf "$failures"' EXIT

# One target: its corpus copied into a scratch folder, its log kept only
# when it fails.
fuzz_one() {
  local t="$1" name work
  name=$(basename "$t")
  work=$(mktemp -d)
  [ -d "$corpora/${name#zv_fuzz_}" ] && cp -r "$corpora/${name#zv_fuzz_}"/. "$work"/ 2>/dev/null || true
  echo "Fuzzing $name for ${secs}s"
  if ! ASAN_OPTIONS=allocator_may_return_null=1 LSAN_OPTIONS=suppressions="$supp" "$t" -max_total_time="$secs" \
      -rss_limit_mb="$rss_mb" -print_final_stats=0 -artifact_prefix="$work.crash-" "$work" >"$work.log" 2>&1; then
    echo "$work" >"$failures/$name"
    echo "FAILED: $name"
    return 1
  fi
  rm -rf "$work" "$work.log"
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  running=$((running + 1))
done
wait

failed=("$failures"/*)
if [ ${#failed[@]} -gt 0 ]; then
  for f in "${failed[@]}"; do
    work=$(cat "$f")
    echo "==== $(basename "$f"): its whole log ===="
    cat "$work.log"
    echo "==== FAILED: $(basename "$f") (input kept as $work.crash-*) ===="
  done
  echo "Fuzz targets failed: ${#failed[@]} of ${#targets[@]}."
  exit 1
fi
echo "Fuzz targets passed (${#targets[@]}, $jobs at a time)."
