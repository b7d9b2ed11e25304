#!/usr/bin/env bash
# Times the program on lines whose voices run far beyond the buffer: each
# must cost about what its in-buffer samples cost, not what its length would.
# Also shows that memory does not grow with the script's length.
#
# Usage: bench/huge_lines.sh [path/to/drumwav]   (default ./build/drumwav)
# Prints, per script, the best wall time of several runs in milliseconds.
set -euo pipefail
exe=${1:-./build/drumwav}
runs=${RUNS:-7}
[ -x "$exe" ] || { echo "no executable at $exe (build first)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best_ms() {  # best_ms SCRIPT_FILE: best wall time of $runs runs, in ms
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$exe" "$work/out.wav" < "$1" > /dev/null
    t1=$(date +%s%N)
    local ms=$(( (t1 - t0) / 1000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  printf '%d.%03d' $((best / 1000)) $((best % 1000))
}

printf '%-36s %12s  %s\n' "line (after len 10000 0 0)" "best ms" "samples computed / drawn"
row() {  # row LINE NOTE
  printf 'len 10000 0 0\n%s\n' "$1" > "$work/script.txt"
  printf '%-36s %12s  %s\n' "$1" "$(best_ms "$work/script.txt")" "$2"
}
row "" "none (start-up and a 10 s file)"
row "s_sd 0 1e9 1" "441,000 / 2,147,483,647"
row "s_hho -1e9 3e9 1" "0 / 2,147,483,648"
row "s_hhc 5000 4e7 0.5" "220,500 / 1,764,000,000"
row "s_bd 0 1e30 1" "441,000 / none"
row "s_sd 0 10000 1" "441,000 / 441,000 (a plain full-buffer voice)"
printf 'len 10000 0 0\ns_sd 0 1e9 1\ns_hho -1e9 3e9 1\ns_hhc 5000 4e7 0.5\ns_bd 0 1e30 1\n' > "$work/script.txt"
printf '%-36s %12s\n' "all four huge lines" "$(best_ms "$work/script.txt")"

echo
echo "peak memory (maximum resident set, KiB) by script size:"
for lines in 10 100000 4000000; do
  awk -v n="$lines" 'BEGIN { print "len 1000 0 0"; for (i = 0; i < n; i++) print "s_bd 0 0.01 1" }' \
    > "$work/long.txt"
  size=$(stat -c %s "$work/long.txt")
  if [ -x /usr/bin/time ]; then
    rss=$(/usr/bin/time -f %M "$exe" "$work/out.wav" < "$work/long.txt" 2>&1 >/dev/null)
  else
    rss=$(python3 -c 'import resource, subprocess, sys
subprocess.run([sys.argv[1], sys.argv[2]], stdin=open(sys.argv[3], "rb"), stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$exe" "$work/out.wav" "$work/long.txt")
  fi
  printf '  %9d lines, %10d bytes: %6d KiB\n' "$lines" "$size" "$rss"
done
