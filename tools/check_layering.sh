#!/usr/bin/env bash
# Checks the include lines of src/ against the order of the subsystem folders:
# a file may include headers of its own folder and of earlier folders only.
# It also lists the pairs of files (a header with its source counts as one
# file) of one folder that include each other; a pair is accepted only when
# it is named below with the reason it stays, every other pair fails.
# Usage: tools/check_layering.sh [source root, default: the checkout's src/]
set -euo pipefail
root=${1:-"$(dirname "$0")/../src"}
cd "$root"

# Bottom to top. tools/, bench/ and fuzz/ stand above all of them.
order=(graph platform runtime numeric isa sections kernels targets passes compiler api)

# Pairs that use each other by nature: "folder/a folder/b  reason".
accepted=(
)

declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

# Every quoted include as "including-file included-path".
includes=$(grep -rn --include='*.h' --include='*.cpp' --include='*.inc' --include='*.c' \
  -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
  sed -E 's|^\./([^:]*):[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*|\1 \2|')

status=0
while read -r file inc; do
  [ -n "$file" ] || continue
  from=${file%%/*}
  to=${inc%%/*}
  [ -n "${rank[$from]+x}" ] && [ -n "${rank[$to]+x}" ] || continue
  if [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
    echo "order: $file includes $inc ($from comes before $to)"
    status=1
  fi
done <<<"$includes"

# A file stands for its header and source together: strip the ending.
uses=$(while read -r file inc; do
  [ -n "$file" ] || continue
  a=${file%.*}; b=${inc%.*}
  [ "$a" != "$b" ] && [ "${a%%/*}" = "${b%%/*}" ] && echo "$a $b"
done <<<"$includes" | sort -u)

declare -A uses_set
while read -r a b; do [ -n "$a" ] && uses_set["$a $b"]=1; done <<<"$uses"
declare -A accepted_set
for row in "${accepted[@]}"; do
  read -r a b _ <<<"$row"
  accepted_set["$a $b"]=1; accepted_set["$b $a"]=1
done

while read -r a b; do
  [ -n "$a" ] || continue
  [[ "$a" < "$b" ]] || continue
  [ -n "${uses_set["$b $a"]+x}" ] || continue
  if [ -n "${accepted_set["$a $b"]+x}" ]; then
    echo "pair (accepted): $a <-> $b"
  else
    echo "pair: $a and $b include each other"
    status=1
  fi
done <<<"$uses"

[ "$status" -eq 0 ] && echo "layering: every include follows the folder order"
exit "$status"
