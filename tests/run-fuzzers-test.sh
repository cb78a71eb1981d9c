#!/usr/bin/env bash
# Checks the fuzz runner's verdict: run-fuzzers-test.sh.
# Stand-in targets (scripts that pass, fail, or kill the job that runs
# them) and a `mktemp` that stops working after a given number of calls
# show that the run passes only when every target's job said it passed,
# and fails naming each target whose job did not, with a failed target's
# whole log. The memory the runner sees is the check's own (a file of
# /proc/meminfo's form), so the number of jobs at a time is the one asked
# for whatever this machine has free, and the memory limit is checked
# with figures of its own.
set -euo pipefail
runner="$(cd "$(dirname "$0")" && pwd)/run-fuzzers.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Stand-in targets, by how they end.
mkdir -p "$scratch/kinds"
printf '#!/bin/sh\nexit 0\n' >"$scratch/kinds/pass"
printf '#!/bin/sh\necho "the fuzzer found a crash"\nexit 1\n' >"$scratch/kinds/fail"
# The job's shell is the target's parent: killed, it never writes a word.
printf '#!/bin/sh\nkill -KILL $PPID\n' >"$scratch/kinds/killjob"
chmod +x "$scratch/kinds"/*

# A mktemp that works for its first $MKTEMP_WORKS calls (in this run of
# the runner), then fails as on a full disk.
mkdir -p "$scratch/path"
cat >"$scratch/path/mktemp" <<'EOF'
#!/bin/sh
n=$(($(cat "$MKTEMP_COUNT" 2>/dev/null || echo 0) + 1))
echo "$n" >"$MKTEMP_COUNT"
if [ "$n" -gt "$MKTEMP_WORKS" ]; then echo "mktemp: No space left on device" >&2; exit 1; fi
exec /usr/bin/mktemp "$@"
EOF
chmod +x "$scratch/path/mktemp"

# The memory available to the runner, in kB, for the cases that follow;
# "none" for no figure at all.
available_kb=$((64 * 1024 * 1024))

failures=0
# check <case> <jobs> <mktemp calls that work> <expected exit> <target kinds, comma-separated> -- <texts the output must hold>...
check() {
  local what="$1" jobs="$2" works="$3" want="$4" kinds="$5" bin out code=0 kind i=0
  shift 6
  bin="$scratch/bin.$RANDOM$RANDOM"
  mkdir "$bin"
  for kind in ${kinds//,/ }; do
    i=$((i + 1))
    cp "$scratch/kinds/$kind" "$bin/zv_fuzz_$i$kind"
  done
  rm -f "$scratch/count" "$scratch/meminfo"
  [ "$available_kb" = none ] || printf 'MemTotal:       %s kB\nMemAvailable:   %s kB\n' "$available_kb" "$available_kb" >"$scratch/meminfo"
  out=$(PATH="$scratch/path:$PATH" MKTEMP_WORKS="$works" MKTEMP_COUNT="$scratch/count" ZV_MEMINFO="$scratch/meminfo" \
        "$runner" "$bin" 1 "$jobs" 2>&1) || code=$?
  local ok=1
  [ "$code" = "$want" ] || ok=0
  for text in "$@"; do
    [[ "$out" == *"$text"* ]] || { ok=0; echo "  missing: $text"; }
  done
  if [ "$ok" = 1 ]; then
    echo "ok: $what"
  else
    echo "FAILED: $what (exit $code, expected $want); the runner said:"
    echo "$out" | sed 's/^/  | /'
    failures=$((failures + 1))
  fi
}

big=1000
check "every target passes" 2 $big 0 pass,pass,pass -- "Fuzz targets passed (3, 2 at a time)."
check "a failing target fails the run with its whole log" 2 $big 1 pass,fail,pass -- \
  "==== zv_fuzz_2fail: its whole log ====" "the fuzzer found a crash" "FAILED: zv_fuzz_2fail (input kept" \
  "Fuzz targets failed: 1 of 3."
# The runner's own mktemp works; no job can make its scratch folder.
check "failing targets whose jobs die before their verdict" 2 1 1 fail,fail -- \
  "FAILED: zv_fuzz_1fail: its job ended with status 1 before saying whether it passed" \
  "FAILED: zv_fuzz_2fail: its job ended with status 1" "Fuzz targets failed: 2 of 2."
check "passing targets whose jobs die before their verdict" 1 1 1 pass,pass -- "Fuzz targets failed: 2 of 2."
check "only the jobs past the first are starved" 1 2 1 pass,pass,pass -- \
  "FAILED: zv_fuzz_2pass: its job ended with status 1" "Fuzz targets failed: 2 of 3."
check "a job killed while its target runs" 2 $big 1 pass,killjob -- \
  "FAILED: zv_fuzz_2killjob: its job ended with status 137 before saying whether it passed" \
  "Fuzz targets failed: 1 of 2."

# No more jobs at once than the memory holds at 2 GB each, and at least one.
# memory_case <kB available, or none> <jobs asked for> <jobs expected>
memory_case() {
  local what="$1 kB available"
  [ "$1" != none ] || what="no memory figure"
  available_kb=$1
  check "$what, $2 jobs asked for" "$2" $big 0 pass,pass,pass,pass,pass -- \
    "Fuzz targets passed (5, $3 at a time)."
}
memory_case 3000000 2 1
memory_case 9000000 8 4
memory_case 9000000 3 3
memory_case 100000 4 1
memory_case none 3 3

[ "$failures" -eq 0 ] && echo "Fuzz runner: a run passes only when every target's job said it passed."
exit "$failures"
