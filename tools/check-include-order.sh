#!/usr/bin/env bash
# Checks that engine dependencies run one way: check-include-order.sh <source dir>.
#
# The folders, bottom first; a line is one tier. A file may include its own
# folder and any folder of a lower tier; folders of one tier may include
# each other as long as no cycle forms. Anything else is reported with the
# file and the folder it includes, and the check fails.
set -euo pipefail
src="${1:-$(dirname "$0")/..}"
tiers=(
  "core"
  "math"
  "platform"
  "input renderer engine collision physics audio"
  "gui network script"
  "framework"
  "game levels"
)

declare -A tier
for i in "${!tiers[@]}"; do
  for folder in ${tiers[$i]}; do tier[$folder]=$i; done
done

failed=0
edges=""
for folder in "${!tier[@]}"; do
  [ -d "$src/$folder" ] || continue
  while IFS=: read -r file included; do
    [ -n "${tier[$included]+set}" ] || continue
    [ "$included" = "$folder" ] && continue
    if [ "${tier[$included]}" -gt "${tier[$folder]}" ]; then
      echo "${file#"$src"/} includes $included/, which lies above $folder/"
      failed=1
    elif [ "${tier[$included]}" -eq "${tier[$folder]}" ]; then
      edges+="$included $folder"$'\n'
    fi
  done < <(grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z_]+/' "$src/$folder" \
             --include='*.h' --include='*.cpp' --include='*.inc' |
           sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*"/:/; s/\/$//' | sort -u)
done

# Folders of one tier: tsort fails and names the folders of a cycle.
if [ -n "$edges" ] && ! loop=$(printf '%s' "$edges" | sort -u | tsort 2>&1 >/dev/null); then
  echo "Folders of one tier include each other in a cycle:"
  echo "$loop"
  failed=1
fi

if [ "$failed" -ne 0 ]; then
  echo "Include order: FAILED"
  exit 1
fi
echo "Include order: every folder includes only its own and lower ones."
