#!/bin/sh
# `pip install .` offline into a fresh virtual environment (with the
# system's site-packages, for NumPy and pybind11): pyproject.toml's build
# runs the project's CMake for the module, and the installed package writes
# drumwav-groove's script and renders drumwav's file for it.
#
# Usage: wheel_test.sh PYTHON SOURCE_DIR DRUMWAV DRUMWAV_GROOVE
set -eu
python=$1
source=$2
drumwav=$3
groove=$4
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# A copy of the sources: pip builds in the tree it is given, and the
# project's own build folders stay out of it.
mkdir "$tmp/src"
(cd "$source" && tar cf - --exclude='./build*' --exclude=./.git --exclude=./web/node_modules \
  --exclude='./fuzz/corpus*-work' .) | tar xf - -C "$tmp/src"
"$python" -m venv --system-site-packages "$tmp/venv"
"$tmp/venv/bin/python" -m pip install "$tmp/src" --no-build-isolation --no-index -q > "$tmp/pip.log" 2>&1 \
  || { cat "$tmp/pip.log"; exit 1; }
"$groove" --style bossa-nova --seed 31 --bpm 110-130 > "$tmp/groove.txt"
"$drumwav" "$tmp/expected.wav" < "$tmp/groove.txt" > /dev/null
cd "$tmp"
"$tmp/venv/bin/python" - "$tmp/venv" "$tmp/groove.txt" "$tmp/expected.wav" <<'PY'
import sys
import drumwav
venv, groove, expected = sys.argv[1:]
assert drumwav.__file__.startswith(venv), drumwav.__file__
script = drumwav.groove("bossa-nova", 31, bpm=(110, 130))
assert script == open(groove).read(), "the groove differs from drumwav-groove's"
assert drumwav.render_wav(script) == open(expected, "rb").read(), "the render differs from drumwav's file"
print("pip's package at", drumwav.__file__, "writes drumwav-groove's script and drumwav's file")
PY
