#!/bin/sh
# Each program is linked as the build was configured (DRUMWAV_STATIC,
# DRUMWAV_STATIC_RUNTIME): a static executable needs no shared library at
# all, one with its own C++ runtime needs no libstdc++ or libgcc_s.
#
# Usage: check_link.sh MODE PROGRAM...   (MODE: static, static-pie,
# static-runtime or shared)
set -eu
mode=$1
shift
status=0
for exe in "$@"; do
  needed=$(readelf -d "$exe" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  case $mode in
    static | static-pie) bad=$needed ;;
    static-runtime) bad=$(printf '%s\n' "$needed" | grep -E '^lib(stdc\+\+|gcc_s)\.' || true) ;;
    *) bad= ;;
  esac
  if [ -n "$bad" ]; then
    echo "$exe ($mode) needs:" $bad
    status=1
  fi
  if [ "$mode" = static-pie ] && ! readelf -h "$exe" | grep -q 'DYN'; then
    echo "$exe is not position independent"
    status=1
  fi
done
[ $status -eq 0 ] && echo "all linked $mode"
exit $status
