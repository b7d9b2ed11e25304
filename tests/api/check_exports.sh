#!/bin/sh
# The shared library exports exactly the calls its header declares: every
# DRUMWAV_API function of the header is a defined dynamic symbol, and no
# other symbol is (the core's C++ names and the runtime's inline code stay
# hidden).
#
# Usage: check_exports.sh NM SHARED_LIBRARY HEADER
set -eu
nm=$1
lib=$2
header=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# Declarations may span lines: join the header, then take the name before the
# parenthesis of every DRUMWAV_API declaration.
tr '\n' ' ' < "$header" | grep -o 'DRUMWAV_API [^;(]*(' | sed 's/($//; s/.*[ *]//' | grep '^drumwav_' | sort -u > "$tmp/declared"
"$nm" -D --defined-only "$lib" | awk '$2 ~ /^[A-Za-z]$/ && $2 != "A" {print $3}' | sed 's/@.*//' | sort -u > "$tmp/exported"

if [ ! -s "$tmp/declared" ]; then
  echo "no DRUMWAV_API declarations found in $header"
  exit 1
fi
if ! diff -u "$tmp/declared" "$tmp/exported"; then
  echo "exported symbols of $lib (+) differ from the calls of $header (-)"
  exit 1
fi
# The soname carries the major version.
if command -v objdump >/dev/null; then
  objdump -p "$lib" | grep -q 'SONAME *libdrumwav\.so\.[0-9][0-9]*$' || {
    echo "$lib has no soname libdrumwav.so.MAJOR"
    exit 1
  }
fi
echo "$(wc -l < "$tmp/declared") calls exported, nothing else"
