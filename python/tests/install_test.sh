#!/bin/sh
# The package cmake --install puts into the prefix's site-packages imports
# from there and renders drumwav's samples.
#
# Usage: install_test.sh PYTHON CMAKE BUILD_DIR SITE_PACKAGES_UNDER_PREFIX DRUMWAV SCRIPT
set -eu
python=$1
cmake=$2
build=$3
site=$4
drumwav=$5
script=$6
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$cmake" --install "$build" --prefix "$tmp/prefix" > /dev/null
"$drumwav" "$tmp/expected.wav" < "$script" > /dev/null
cd "$tmp"
PYTHONPATH=$tmp/prefix/$site "$python" - "$tmp/prefix/$site" "$script" "$tmp/expected.wav" <<'PY'
import sys
import numpy as np
import drumwav
site, script, expected = sys.argv[1:]
assert drumwav.__file__.startswith(site), drumwav.__file__
want = np.frombuffer(open(expected, "rb").read()[44:], dtype="<i2")
assert np.array_equal(drumwav.render(open(script).read()), want)
print("the installed module at", drumwav.__file__, "renders drumwav's samples")
PY
