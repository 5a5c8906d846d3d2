#!/usr/bin/env bash
# Checks the dynamic symbol table of the shared library against a list of
# names it must export. A line of the list is a name as `nm -C` prints it;
# a line "object N name" asks for a data object of N bytes. Blank lines and
# lines starting with '#' are skipped.
# Usage: check_exported_names.sh NM LIBRARY LIST
set -euo pipefail
nm=$1
library=$2
list=$3

# "size type name" for every defined dynamic symbol; "-" where nm gives no
# size.
if ! table=$("$nm" -DCS --defined-only "$library"); then
  echo "$nm cannot read $library"
  exit 1
fi
symbols=$(sed -E 's/^[0-9a-fA-F]+ ([0-9a-fA-F]+ )?([A-Za-z]) (.*)$/\1\2 \3/; s/^([A-Za-z]) /- \1 /' <<<"$table")
names=$(cut -d' ' -f3- <<<"$symbols")

status=0
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in '' | '#'*) continue ;; esac
  if [[ "$line" =~ ^object\ ([0-9]+)\ (.*)$ ]]; then
    bytes=${BASH_REMATCH[1]}
    name=${BASH_REMATCH[2]}
    row=$(awk -v n="$name" '{ s = $1; t = $2; $1 = ""; $2 = ""; sub(/^  /, ""); if ($0 == n) print s, t }' <<<"$symbols")
    if [ -z "$row" ]; then
      echo "not exported: $name"
      status=1
    elif [[ ! "${row#* }" =~ ^[BDGRSV]$ ]] || [ "${row%% *}" = "-" ] ||
         [ $((16#${row%% *})) -ne "$bytes" ]; then
      echo "not a $bytes-byte object: $name ($row)"
      status=1
    fi
  elif ! grep -qxF -- "$line" <<<"$names"; then
    echo "not exported: $line"
    status=1
  fi
done <"$list"
[ "$status" -eq 0 ] && echo "every listed name is exported"
exit "$status"
