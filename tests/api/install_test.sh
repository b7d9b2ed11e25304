#!/bin/sh
# Installs the build into a temporary prefix, builds a C program against the
# installed package with CMake's find_package(drumwav) (the shared library,
# and the static one linked by the C compiler alone) and with pkg-config's
# flags (with LD_LIBRARY_PATH, with -Wl,-rpath, and --static), and holds
# what each renders to drumwav's file.
#
# Usage: install_test.sh CMAKE BUILD_DIR DRUMWAV SCRIPT CONSUMER_SOURCE_DIR
set -eu
cmake=$1
build=$2
drumwav=$3
script=$4
consumer=$5
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

"$cmake" --install "$build" --prefix "$prefix" > "$tmp/install.log"
"$drumwav" "$tmp/expected.wav" < "$script" > /dev/null

for f in include/drumwav/drumwav.h; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
libdir=$(dirname "$(find "$prefix" -name 'libdrumwav.so' | head -n 1)")
[ -n "$libdir" ] && [ -f "$libdir/libdrumwav.a" ] || { echo "libraries not installed"; exit 1; }

echo "== CMake: find_package(drumwav)"
"$cmake" -S "$consumer" -B "$tmp/with-cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release > "$tmp/cmake.log" \
  || { cat "$tmp/cmake.log"; exit 1; }
"$cmake" --build "$tmp/with-cmake" > "$tmp/build.log" || { cat "$tmp/build.log"; exit 1; }
"$tmp/with-cmake/render" "$script" "$tmp/cmake.wav"
cmp "$tmp/expected.wav" "$tmp/cmake.wav"

echo "== CMake: drumwav::drumwav_static from a C project"
"$cmake" -S "$consumer" -B "$tmp/with-static" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  -DCONSUMER_STATIC=ON > "$tmp/cmake-static.log" || { cat "$tmp/cmake-static.log"; exit 1; }
"$cmake" --build "$tmp/with-static" > "$tmp/build-static.log" || { cat "$tmp/build-static.log"; exit 1; }
"$tmp/with-static/render" "$script" "$tmp/cmake-static.wav"
cmp "$tmp/expected.wav" "$tmp/cmake-static.wav"

echo "== pkg-config --cflags --libs drumwav"
PKG_CONFIG_PATH=$libdir/pkgconfig
export PKG_CONFIG_PATH
flags=$(pkg-config --cflags --libs drumwav)
echo "$flags"
cc -std=c99 -Wall -Wextra -Wpedantic -Werror -o "$tmp/render-pc" "$consumer/render.c" $flags
LD_LIBRARY_PATH=$libdir "$tmp/render-pc" "$script" "$tmp/pc.wav"
cmp "$tmp/expected.wav" "$tmp/pc.wav"
[ "$(pkg-config --modversion drumwav)" = "$(LD_LIBRARY_PATH=$libdir "$tmp/render-pc" "$script" "$tmp/pc.wav" | sed 's/^drumwav \([^:]*\):.*/\1/')" ] \
  || { echo "pkg-config's version differs from the library's"; exit 1; }

echo "== pkg-config with -Wl,-rpath: found without LD_LIBRARY_PATH"
cc -std=c99 -o "$tmp/render-rpath" "$consumer/render.c" $flags "-Wl,-rpath,$libdir"
env -u LD_LIBRARY_PATH "$tmp/render-rpath" "$script" "$tmp/rpath.wav"
cmp "$tmp/expected.wav" "$tmp/rpath.wav"

echo "== pkg-config --static: the static library"
static_flags=$(pkg-config --static --libs drumwav)
echo "$static_flags"
runtime=-lstdc++
case " $static_flags " in *" -lc++ "*) runtime=-lc++ ;; esac
for lib in "$runtime" -lm; do
  case " $static_flags " in
    *" $lib "*) ;;
    *) echo "pkg-config --static --libs names no $lib"; exit 1 ;;
  esac
done
cc -std=c99 -o "$tmp/render-static" "$consumer/render.c" $(pkg-config --cflags drumwav) "$libdir/libdrumwav.a" \
  $(pkg-config --libs-only-other --libs-only-l --static drumwav | sed 's/-ldrumwav//')
"$tmp/render-static" "$script" "$tmp/static.wav"
cmp "$tmp/expected.wav" "$tmp/static.wav"
echo "the installed package renders drumwav's bytes"
