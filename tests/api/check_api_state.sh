#!/bin/sh
# The C API's object files define no writable data: tests/check_no_state.sh
# on each of them.
#
# Usage: check_api_state.sh CHECK_NO_STATE DRUMWAV_EXECUTABLE OBJECT...
set -eu
check=$1
exe=$2
shift 2
[ "$#" -gt 0 ] || { echo "no object files given"; exit 1; }
status=0
for o in "$@"; do
  "$check" "$o" "$exe" || status=1
done
exit $status
