#!/usr/bin/env bash
# Checks the include lines of src/ against the order of the subsystem folders:
# a file may include headers of its own folder and of earlier folders only.
# It also lists the pairs of files of one folder that include each other. A
# header and its sources count as one file: a.h with a.cpp, and also a
# source without a header of its own that implements part of one it
# includes (a_kernel.cpp with a.h). A pair is accepted only when it is named
# below with the reason it stays; every other pair fails, and so does an
# accepted pair that no longer includes each other.
# Usage: tools/check_layering.sh [source root, default: the checkout's src/]
set -euo pipefail
root=${1:-"$(dirname "$0")/../src"}
cd "$root"

# Bottom to top. tools/, bench/, fuzz/ and tests/ stand above all of them;
# headers without a folder are the public ones of include/.
order=(graph platform runtime numeric isa sections kernels targets passes compiler api)

# Pairs that use each other by nature: "folder/a folder/b  reason".
accepted=(
  "graph/ozm_nn_node_base graph/ozm_nn_port_base  a node owns its ports and each port knows its node"
  "numeric/ozm_nn_cubic_base numeric/ozm_nn_cubic_lut1_gen  an approximation runs its fitter, which reads that approximation"
  "numeric/ozm_nn_helper numeric/ozm_nn_tensor_util  a copy converts through the tensor conversions, and quantising a tensor in place makes such a copy"
  "runtime/ozm_nn_allocator_android runtime/ozm_nn_buffer_android  an allocator owns its buffers and each buffer knows its allocator"
  "runtime/wyx_execute runtime/wyx_execute_pool  the pool's threads run the engine's jobs, which the engine queues on the pool"
  "runtime/wyx_execute runtime/wyx_network_context  starting and ending contexts starts and stops the threads that execute them"
  "api/wyx_compiler_controller api/wyx_graph_context  a context's prepare runs the compile driver, which compiles that context"
)

declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

status=0
fail() { echo "$1"; status=1; }

files=$(find . -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' -o -name '*.c' \) | sed 's|^\./||' | sort)

# Every quoted include as "including-file included-path".
includes=$(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' $files /dev/null |
  sed -E 's|^([^:]*):[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*|\1 \2|')

while read -r file; do
  top=${file%%/*}
  [ -n "${rank[$top]+x}" ] || fail "folder: $file is in a folder the order does not name"
done <<<"$files"

while read -r file inc; do
  [ -n "$file" ] || continue
  from=${file%%/*}
  [[ "$inc" == */* ]] || continue
  to=${inc%%/*}
  [ -n "${rank[$from]+x}" ] || continue
  if [ -z "${rank[$to]+x}" ]; then
    fail "order: $file includes $inc, from a folder the order does not name"
  elif [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
    fail "order: $file includes $inc ($from comes before $to)"
  fi
done <<<"$includes"

# The file a path belongs to: its path without the ending; for a source
# without a header of its own, the longest name before an underscore whose
# header it includes.
declare -A is_file
while read -r f; do is_file[$f]=1; done <<<"$files"
declare -A included
while read -r file inc; do if [ -n "$file" ]; then included["$file $inc"]=1; fi; done <<<"$includes"
declare -A unit
while read -r f; do
  stem=${f%.*}
  unit[$f]=$stem
  [[ "$f" == *.cpp && -z "${is_file[$stem.h]+x}" ]] || continue
  p=$stem
  while [[ "${p##*/}" == *_* ]]; do
    p=${p%_*}
    if [ -n "${included["$f $p.h"]+x}" ]; then unit[$f]=$p; break; fi
  done
done <<<"$files"

# "a b" when a file of a includes a header of b, with the first such line.
declare -A uses_by
while read -r file inc; do
  [ -n "$file" ] || continue
  a=${unit[$file]}
  b=${unit[$inc]:-${inc%.*}}
  if [ "$a" != "$b" ] && [ "${a%%/*}" = "${b%%/*}" ] && [ -z "${uses_by["$a $b"]+x}" ]; then
    uses_by["$a $b"]="$file includes $inc"
  fi
done <<<"$includes"

declare -A accepted_set
for row in ${accepted[@]+"${accepted[@]}"}; do
  read -r a b _ <<<"$row"
  accepted_set["$a $b"]=1; accepted_set["$b $a"]=1
  if [ -z "${uses_by["$a $b"]+x}" ] || [ -z "${uses_by["$b $a"]+x}" ]; then
    fail "pair (accepted, stale): $a and $b no longer include each other; drop the row"
  fi
done

while read -r a b; do
  [ -n "$a" ] || continue
  if [[ "$a" < "$b" ]] && [ -n "${uses_by["$b $a"]+x}" ]; then
    if [ -n "${accepted_set["$a $b"]+x}" ]; then
      echo "pair (accepted): $a <-> $b"
    else
      fail "pair: $a and $b include each other (${uses_by["$a $b"]}; ${uses_by["$b $a"]})"
    fi
  fi
done < <(printf '%s\n' "${!uses_by[@]}" | sort)

[ "$status" -eq 0 ] && echo "layering: every include follows the folder order"
exit "$status"
