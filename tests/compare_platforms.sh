#!/bin/sh
# The same scripts rendered by two builds of drumwav must give the same bytes,
# the same standard output and the same exit status: the output is meant to be
# identical on every platform. The second build may run under an emulator.
# Usage: compare_platforms.sh SCRIPTS_TOOL NATIVE_DRUMWAV OTHER_DRUMWAV COUNT [RUNNER...]
# SCRIPTS_TOOL is drumwav_scripts; COUNT scripts are compared, a quarter of
# them of the shape with longer voices; RUNNER (e.g. qemu-aarch64) runs OTHER.
set -eu
tool="$1"; native="$2"; other="$3"; count="$4"
shift 4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
long=$((count / 4))
mkdir "$work/scripts"
"$tool" "$work/scripts" 1 $((count - long))
"$tool" "$work/scripts" 100001 "$long" long
compared=0
failed=0
rendered=0
for script in "$work"/scripts/*.txt; do
  status_a=0; status_b=0
  "$native" "$work/a.wav" < "$script" > "$work/a.out" || status_a=$?
  "$@" "$other" "$work/b.wav" < "$script" > "$work/b.out" || status_b=$?
  same=yes
  [ "$status_a" = "$status_b" ] || same=no
  cmp -s "$work/a.out" "$work/b.out" || same=no
  if [ -e "$work/a.wav" ] || [ -e "$work/b.wav" ]; then
    cmp -s "$work/a.wav" "$work/b.wav" || same=no
  fi
  if [ "$same" = no ]; then
    echo "differs: $(basename "$script") (status $status_a and $status_b)"
    failed=$((failed + 1))
  fi
  [ -e "$work/a.wav" ] && [ "$(wc -c < "$work/a.wav")" -gt 44 ] && rendered=$((rendered + 1))
  rm -f "$work/a.wav" "$work/b.wav"
  compared=$((compared + 1))
done
echo "$compared scripts compared, $rendered with samples, $failed differ"
# A comparison of silent files would prove little.
[ "$failed" -eq 0 ] && [ "$rendered" -gt $((compared / 2)) ]
