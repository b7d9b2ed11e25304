#!/usr/bin/env bash
# drumwav-check's whole-process cost on long scripts beside drumwav's: peak
# memory (GNU time's maximum resident set) and wall time, and the time of
# drumwav-import --gain fit on a MIDI chord of 100,000 closed hats, whose fit
# search renders the chord exactly once per gain it tries.
#
# Usage: bench/check_cost.sh [BUILD_DIR]   (default ./build; LINES=9000000)
set -euo pipefail
build=${1:-./build}
lines=${LINES:-9000000}
here=$(cd "$(dirname "$0")" && pwd)
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$here" "$work" "$lines" <<'PY'
import struct, sys
sys.path.insert(0, sys.argv[1])
import make_workloads
work, lines = sys.argv[2], int(sys.argv[3])
groove = "".join(l + "\n" for l in make_workloads.groove_lines())
with open(work + "/groove-repeated.txt", "w") as f:  # one len, then the groove's voices again and again
    f.write("len 10000 0 0\n" + groove * (lines // groove.count("\n")))
with open(work + "/short-bd.txt", "w") as f:  # one len, then one short bass drum line again and again
    f.write("len 1000 0 0\n" + "s_bd 0 1 1\n" * lines)
events = b"".join(bytes([0x00, 0x99, 42, 100]) for _ in range(100000))
events += bytes([0x60, 0x89, 42, 0, 0x00, 0xFF, 0x2F, 0x00])
with open(work + "/chord.mid", "wb") as f:  # 100,000 note-ons of the closed hat on tick 0
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 96) + b"MTrk" + struct.pack(">I", len(events)) + events)
PY

measure() {  # measure NAME COMMAND...: one run, wall seconds and peak KiB
  local name=$1
  shift
  /usr/bin/time -f '%e %M' -o "$work/t" "$@" > /dev/null 2>&1 || true
  read -r secs kib < <(tail -n 1 "$work/t")
  printf '%-44s %9s s %9s KiB\n' "$name" "$secs" "$kib"
}

for s in groove-repeated short-bd; do
  printf '%s.txt: %d lines, %d bytes\n' "$s" "$(wc -l < "$work/$s.txt")" "$(stat -c %s "$work/$s.txt")"
  measure "  drumwav" "$build/drumwav" "$work/out.wav" < "$work/$s.txt"
  measure "  drumwav-check" "$build/drumwav-check" "$work/$s.txt"
done
measure "drumwav-import chord.mid (one render)" "$build/drumwav-import" --gain 0.004 "$work/chord.mid"
measure "drumwav-import --gain fit chord.mid" "$build/drumwav-import" --gain fit "$work/chord.mid"
