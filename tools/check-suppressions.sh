#!/usr/bin/env bash
# Sanitizer suppressions name shared libraries only: check-suppressions.sh <source dir>.
# A suppression hides every report with a matching frame anywhere in its
# stack, and its pattern is tried on module, function and source file
# names alike. A pattern that names a shared library file ("<name>.so",
# "*" allowed inside the name) can match only a module, never a function or
# a source file of ours by its name: that, and only that, is what this
# check guarantees.
# It does not guarantee that no fault of ours is hidden. A report whose
# stack passes through a suppressed library is hidden whoever caused it:
# memory a library allocated for an object our code made and never deleted
# (an OpenGL texture, an OpenAL buffer or source) leaks inside the library's
# frames. The engine counts those objects itself, and a test checks that a
# level entered and left brings each count back (GameGL_test.cpp,
# GameLevels).
set -euo pipefail
src="${1:-$(dirname "$0")/..}"
bad=0
for f in "$src"/tests/lsan.supp "$src"/tests/tsan.supp; do
  while IFS= read -r line; do
    case "$line" in ''|'#'*) continue ;; esac
    if ! [[ "$line" =~ ^[a-z_]+:[A-Za-z0-9_*+-]+\.so[.0-9]*$ ]]; then
      echo "${f#"$src"/}: \"$line\" does not name a shared library file"
      bad=1
    fi
  done <"$f"
done
[ "$bad" -eq 0 ] && echo "Suppressions: every one names a shared library file."
exit "$bad"
