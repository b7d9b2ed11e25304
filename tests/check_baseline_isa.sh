#!/bin/sh
# The block code's baseline copy must run on any x86-64: no VEX-encoded (AVX)
# instruction may appear in the core library outside the functions compiled
# for AVX2 (namespace avx2) or cloned for it by the compiler (.avx2 suffix),
# the compiler's own copies of its AVX2 intrinsics (_mm256_*, _mm_*), and
# functions that take 256-bit vectors (double or long long __vector(4)),
# which only AVX2 code can call: an unoptimised build emits both as
# functions of their own.
# Usage: check_baseline_isa.sh LIBRARY
set -eu
lib="$1"
bad=$(objdump -d --no-show-raw-insn -C "$lib" |
  awk '/^[0-9a-f]+ <.*>:$/ { name = $0 }
       /\tv[a-z]+[ \t]/ && name !~ /avx2/ && name !~ /<_mm(256)?_[a-z0-9_]+\(/ && name !~ /(double|long long) __vector\(4\)/ { print name }' | sort -u)
if [ -n "$bad" ]; then
  echo "AVX instructions outside the AVX2 copies:"
  echo "$bad"
  exit 1
fi
echo "baseline code free of AVX instructions"
