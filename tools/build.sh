#!/usr/bin/env bash
# Builds one target: win64 (tested under Wine), win32 (the shipped game),
# native (sanitizer tests and fuzz targets) or tsan (the race detector's
# build of the test programs that start threads). The dependencies are built per
# target into build/deps-<target> and reused; only those that some part of
# the build links are built.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
# The dependencies may live in another build root, shared by several.
deproot=${ORVANE_DEPS_BUILD:-$build}
target=${1:?usage: build.sh win64|win32|native|tsan}
jobs=${ORVANE_JOBS:-$(nproc)}

case $target in
  win64) args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-x86_64.cmake") ;;
  win32) args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake") ;;
  native) args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  tsan) args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_SANITIZER=thread) ;;
  *) echo "build.sh: unknown target $target" >&2; exit 2 ;;
esac

# Runs a command, showing its output only when it fails.
quiet() {
  local output
  output=$("$@" 2>&1) || { printf '%s\n' "$output" >&2; return 1; }
}

deps=$deproot/deps-$target
if [ ! -e "$deps/build.ninja" ]; then
  quiet cmake -S "$top/cmake/deps" -B "$deps" -G Ninja -DDEPS_SRC="$deproot/deps-src" "${args[@]}"
fi
out=$build/$target
if [ ! -e "$out/build.ninja" ]; then
  quiet cmake -S "$top" -B "$out" -G Ninja -DORVANE_DEPS_DIR="$deps" "${args[@]}"
fi
# Both build files first (CMake runs again where its inputs changed), so that
# the list of linked dependencies is current.
quiet ninja -C "$deps" build.ninja
quiet ninja -C "$out" build.ninja
# Compiler messages only; nothing when there is nothing to do.
build_in() {
  ninja -C "$1" -j "$jobs" --quiet "${@:2}" | { grep -v '^ninja: no work to do' || true; }
}
mapfile -t used < "$out/deps-used.txt"
if [ ${#used[@]} -gt 0 ]; then
  build_in "$deps" "${used[@]}"
fi
mapfile -t targets < "$out/build-targets.txt"
build_in "$out" "${targets[@]}"
