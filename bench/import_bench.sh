#!/usr/bin/env bash
# drumwav-import's conversion speed and peak memory on large generated inputs:
# a MIDI file of about 100 MB whose notes lie nearly all beyond the 10-second
# window, and a tab of about 10 MB. Prints MB/s (best of RUNS runs, input
# size over wall time) and the peak resident set size (GNU time's maximum).
# Then the wrap check and the gain fit on a chord of 100,000 ten-second bass
# drums (400 KB) beside drumwav's render of the script it gives (DRUMWAV,
# default the drumwav beside DRUMWAV_IMPORT), best of RUNS wall times.
#   import_bench.sh DRUMWAV_IMPORT IMPORT_INPUTS WORKDIR [RUNS]
set -euo pipefail
import=$1
inputs=$2
work=$3
runs=${4:-5}
mkdir -p "$work"
[ -f "$work/big.mid" ] || "$inputs" midi "$work/big.mid" 100
[ -f "$work/big.tab" ] || "$inputs" tab "$work/big.tab" 10
[ -f "$work/chord.mid" ] || "$inputs" chord "$work/chord.mid" 100000 36
drumwav=${DRUMWAV:-$(dirname "$import")/drumwav}

measure() {
  local name=$1
  shift
  local bytes best="" rss=0
  bytes=$(stat -c %s "${@: -1}")
  for _ in $(seq "$runs"); do
    local t0 t1 ns out
    /usr/bin/time -f '%M' -o "$work/rss" "$import" "$@" > /dev/null 2> /dev/null
    out=$(tail -n 1 "$work/rss")
    rss=$(( out > rss ? out : rss ))
    t0=$(date +%s%N)
    "$import" "$@" > /dev/null 2> /dev/null
    t1=$(date +%s%N)
    ns=$(( t1 - t0 ))
    if [ -z "$best" ] || [ "$ns" -lt "$best" ]; then best=$ns; fi
  done
  awk -v n="$name" -v b="$bytes" -v ns="$best" -v rss="$rss" 'BEGIN {
    printf "%-34s %8.1f MB %8.1f ms %8.1f MB/s  peak RSS %6.1f MB\n", n, b / 1e6, ns / 1e6, (b / 1e6) / (ns / 1e9), rss / 1024 }'
}

measure "midi, file argument" "$work/big.mid"
measure "midi, later window (--start 60000)" --start 60000 "$work/big.mid"
measure "tab, file argument" "$work/big.tab"
# Standard input from a pipe is first copied to a temporary file, up to
# 64 MiB: a file of about 50 MB.
[ -f "$work/piped.mid" ] || "$inputs" midi "$work/piped.mid" 50
bytes=$(stat -c %s "$work/piped.mid")
t0=$(date +%s%N)
cat "$work/piped.mid" | /usr/bin/time -f '%M' -o "$work/rss" "$import" > /dev/null 2> /dev/null
t1=$(date +%s%N)
awk -v b="$bytes" -v ns=$(( t1 - t0 )) -v rss="$(tail -n 1 "$work/rss")" 'BEGIN {
  printf "%-34s %8.1f MB %8.1f ms %8.1f MB/s  peak RSS %6.1f MB\n", "midi, piped", b / 1e6, ns / 1e6, (b / 1e6) / (ns / 1e9), rss / 1024 }'

# Best wall time of RUNS runs of a command, in ms.
best_ms() {
  local best=""
  for _ in $(seq "$runs"); do
    local t0 t1
    t0=$(date +%s%N)
    "$@" > /dev/null 2> /dev/null || true
    t1=$(date +%s%N)
    if [ -z "$best" ] || [ $(( t1 - t0 )) -lt "$best" ]; then best=$(( t1 - t0 )); fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.1f", ns / 1e6 }'
}
"$import" "$work/chord.mid" > "$work/chord.txt" 2> /dev/null
render=$(best_ms sh -c '"$1" "$2" < "$3"' sh "$drumwav" "$work/chord.wav" "$work/chord.txt")
warn=$(best_ms "$import" "$work/chord.mid")
fit=$(best_ms "$import" --gain fit "$work/chord.mid")
awk -v r="$render" -v w="$warn" -v f="$fit" 'BEGIN {
  printf "chord of 100,000 ten-second bd: drumwav %.1f ms, wrap warning %.1f ms (%.2fx), --gain fit %.1f ms (%.2fx)\n", r, w, w / r, f, f / r }'
