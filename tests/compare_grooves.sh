#!/bin/sh
# drumwav-groove built for two platforms must write the same scripts: every
# style, a few seeds, at its defaults and at the options' ends. The second
# build may run under an emulator.
# Usage: compare_grooves.sh NATIVE_GROOVE OTHER_GROOVE [RUNNER...]
set -eu
native="$1"; other="$2"
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
compared=0
failed=0
for style in $("$native" --list-styles | cut -d' ' -f1); do
  for seed in 0 1 18446744073709551615; do
    for extra in "" "--bpm 40-300 --swing 75 --humanize 30 --ghosts 1 --fills 1"; do
      # shellcheck disable=SC2086 # the options split into words
      "$native" --style "$style" --seed "$seed" $extra > "$work/a.txt"
      # shellcheck disable=SC2086
      "$@" "$other" --style "$style" --seed "$seed" $extra > "$work/b.txt"
      if ! cmp -s "$work/a.txt" "$work/b.txt"; then
        echo "differs: --style $style --seed $seed $extra"
        failed=$((failed + 1))
      fi
      compared=$((compared + 1))
    done
  done
done
echo "$compared grooves compared, $failed differ"
[ "$failed" -eq 0 ] && [ "$compared" -gt 0 ]
