#!/usr/bin/env bash
# Allocation tags name the line they stand on: check-allocation-tags.sh <source dir>.
# A tag with a number written by hand goes stale as soon as lines move, so
# every `new ("File", line)` must pass __LINE__.
set -euo pipefail
src="${1:-$(dirname "$0")/..}"
if found=$(grep -rnE 'new[[:space:]]*\([[:space:]]*"[^"]*"[[:space:]]*,[[:space:]]*[0-9]+[[:space:]]*\)' "$src" \
             --include='*.h' --include='*.cpp' --exclude-dir=build --exclude-dir=.git); then
  echo "Allocation tags with a hand-written line number (use __LINE__):"
  echo "${found//"$src"\//}"
  exit 1
fi
echo "Allocation tags: every one passes __LINE__."
