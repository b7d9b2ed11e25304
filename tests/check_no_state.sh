#!/bin/sh
# The core library keeps no mutable state of its own, and drumwav creates no
# thread and reads no environment variable.
#
# Usage: check_no_state.sh CORE_LIBRARY DRUMWAV_EXECUTABLE
#
# Fails when an object file of the core library defines a symbol in writable
# data (.data, .bss and their thread-local forms) other than the compiler's
# own: guard variables of function-local statics, type information and the
# reference to the exception personality. Tables that must be relocated sit in
# .data.rel.ro, read-only once loaded, and are not writable data. Fails too
# when drumwav refers to a call that creates a thread or reads the
# environment.
set -eu
lib=$1
exe=$2

writable=$(nm -f sysv --defined-only -C "$lib" | awk -F'|' '
  {
    name = $1; section = $7
    gsub(/^ +| +$/, "", name); gsub(/^ +| +$/, "", section)
    if (section !~ /^\.(data|bss|tdata|tbss)/ || section ~ /^\.data\.rel\.ro/) next
    if (name ~ /^(guard variable for|typeinfo|vtable for|DW\.ref\.)/) next
    print section ": " name
  }')
status=0
if [ -n "$writable" ]; then
  echo "writable data in the core library:"
  echo "$writable"
  status=1
fi

calls=$(nm "$exe" | awk '{print $NF}' | grep -E '^(pthread_create|thrd_create|clone3?|getenv|secure_getenv)(@.*)?$' || true)
if [ -n "$calls" ]; then
  echo "drumwav refers to:"
  echo "$calls"
  status=1
fi
exit $status
