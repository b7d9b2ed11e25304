#!/bin/sh
# Every include points down: a folder includes only itself and the folders
# below it, and no library code includes a program's.
#
#   synth/     the standard library only
#   wav/       synth/
#   script/    synth/ wav/
#   check/     script/ synth/ wav/
#   score/     check/ script/ synth/ wav/
#   groove/    score/ check/ script/ synth/ wav/
#   web/       include/ only (drumwav/drumwav.h): the page's module is the C API
#   api/       every library folder and include/ (drumwav/drumwav.h)
#   python/    include/ only: the C API is its one way into the core
#   cli/       every library folder (what the programs share; the library
#              includes nothing of it)
#   programs/  cli/ and every library folder
#
# Usage: check_layers.sh SOURCE_DIR
set -eu
cd "$1"
status=0
check() {
  folder=$1
  allowed=$2
  for f in "$folder"/*.h "$folder"/*.cpp; do
    [ -e "$f" ] || continue
    grep -o '^#include "[a-z_]*/' "$f" | sed 's/#include "//; s#/##' | sort -u | while read -r dep; do
      case " $folder $allowed " in
        *" $dep "*) ;;
        *) echo "$f includes $dep/, which $folder/ may not"; echo bad > "$tmp" ;;
      esac
    done
  done
}
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
check synth ""
check wav "synth"
check script "synth wav"
check check "script synth wav"
check score "check script synth wav"
check groove "score check script synth wav"
check web "drumwav"
check api "groove score check script synth wav drumwav"
check python "drumwav"
check cli "groove score check script synth wav drumwav"
check programs "cli groove score check script synth wav"
if [ -s "$tmp" ]; then
  status=1
fi
exit $status
