#!/bin/sh
# drumwav's own logic allocates no memory: a long script makes no more heap
# allocations than an empty one (what remains is the C and C++ runtimes'
# own, the same for every run). Counted by valgrind, which sees the
# allocations only of a program linked against the shared C library: none
# counted for the empty script means it saw none at all, and fails.
#
# Usage: check_allocations.sh VALGRIND DRUMWAV EXAMPLES_DIR
set -eu
valgrind=$1
exe=$2
examples=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

allocs() {
  "$valgrind" "$exe" "$tmp/out.wav" < "$1" 2>&1 >/dev/null |
    sed -n 's/.*total heap usage: \([0-9,]*\) allocs.*/\1/p' | tr -d ,
}

: > "$tmp/empty.txt"
# A long script: every example, then ten thousand voices over ten seconds.
cat "$examples"/*.txt > "$tmp/long.txt"
i=0
while [ $i -lt 10000 ]; do
  echo "s_hhc $((i % 10000)) 50 0.5"
  i=$((i + 1))
done >> "$tmp/long.txt"
echo "len 10000 0 0" >> "$tmp/long.txt"

empty=$(allocs "$tmp/empty.txt")
long=$(allocs "$tmp/long.txt")
echo "allocations: empty script $empty, long script $long"
[ -n "$empty" ] && [ -n "$long" ] && [ "$empty" -gt 0 ] && [ "$long" -le "$empty" ]
