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
# The figure is the system's (ZV_MEMINFO names another file of that form,
# for the runner's own check); without one, the jobs are as asked.
rss_mb=2048
[[ "$jobs" =~ ^[0-9]+$ ]] && [ "$jobs" -ge 1 ] || jobs=1
avail_mb=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' "${ZV_MEMINFO:-/proc/meminfo}" 2>/dev/null || true)
if [[ "$avail_mb" =~ ^[0-9]+$ ]]; then
  fit=$((avail_mb / rss_mb))
  [ "$fit" -ge 1 ] || fit=1
  [ "$jobs" -le "$fit" ] || jobs=$fit
fi

# Design: a target passes only on its job's word. Each job ends by writing
# its verdict ("passed", or "failed" with where its log and inputs are),
# and the runner keeps every job's exit status. A target passes when its
# job said "passed" and exited 0; a job that died before its word (no
# scratch folder, no room for the verdict), or said "failed", or exited
# nonzero, fails the run under the target's name with what is known. A
# failed target's log is printed whole once every target has ended, so
# that it does not interleave with the others' lines.
verdicts=$(mktemp -d)
trap 'rm -rf "$verdicts"' EXIT

# One target: its corpus copied into a scratch folder, its log kept only
# when it fails. Runs as a job of its own, under `set -e`: any step that
# fails ends it before its verdict.
fuzz_one() {
  local t="$1" name work
  name=$(basename "$t")
  work=$(mktemp -d)
  [ -d "$corpora/${name#zv_fuzz_}" ] && cp -r "$corpora/${name#zv_fuzz_}"/. "$work"/ 2>/dev/null || true
  echo "Fuzzing $name for ${secs}s"
  if ! ASAN_OPTIONS=allocator_may_return_null=1 LSAN_OPTIONS=suppressions="$supp" "$t" -max_total_time="$secs" \
      -rss_limit_mb="$rss_mb" -print_final_stats=0 -artifact_prefix="$work.crash-" "$work" >"$work.log" 2>&1; then
    echo "failed $work" >"$verdicts/$name"
    echo "FAILED: $name"
    return 1
  fi
  rm -rf "$work" "$work.log"
  echo "passed" >"$verdicts/$name"
}

# Exit status of each target's job, by name.
declare -A pid_name status
# Waits for any one job and keeps its status; false when none is left.
reap() {
  local pid="" code=0
  wait -n -p pid || code=$?
  [ -n "${pid:-}" ] || return 1
  status[${pid_name[$pid]}]=$code
}

running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    reap
    running=$((running - 1))
  fi
  fuzz_one "$t" &
  pid_name[$!]=$(basename "$t")
  running=$((running + 1))
done
while reap; do :; done

failed=0
for t in "${targets[@]}"; do
  name=$(basename "$t")
  code=${status[$name]:-unknown}
  verdict=""
  [ -f "$verdicts/$name" ] && verdict=$(cat "$verdicts/$name" 2>/dev/null || true)
  case "$verdict" in
    passed)
      [ "$code" = 0 ] && continue
      echo "==== FAILED: $name: its fuzzer passed, but its job ended with status $code ===="
      ;;
    "failed "*)
      work=${verdict#failed }
      echo "==== $name: its whole log ===="
      cat "$work.log" 2>/dev/null || echo "(its log $work.log cannot be read)"
      echo "==== FAILED: $name (input kept as $work.crash-*) ===="
      ;;
    *)
      echo "==== FAILED: $name: its job ended with status $code before saying whether it passed ===="
      ;;
  esac
  failed=$((failed + 1))
done
if [ "$failed" -gt 0 ]; then
  echo "Fuzz targets failed: $failed of ${#targets[@]}."
  exit 1
fi
echo "Fuzz targets passed (${#targets[@]}, $jobs at a time)."
