#!/usr/bin/env bash
# run-game-briefly.sh <game> [seconds]: starts the game under Xvfb with
# silent sound, lets it run, asks it to quit with SIGTERM and returns its
# exit code (the sanitizer runs check that it is 0).
set -uo pipefail
game="$1"; secs="${2:-2}"
command -v xvfb-run >/dev/null || { echo "needs xvfb-run"; exit 0; }
cd "$(dirname "$game")" || exit 1
exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash -c '
  ZORVANE_HEADLESS=1 ALSOFT_DRIVERS=null "$0" & pid=$!
  sleep "$1"
  kill -TERM "$pid"
  wait "$pid"' "$game" "$secs"
