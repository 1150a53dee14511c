#!/usr/bin/env bash
# Builds one target: win64 (tested under Wine), win32 (the shipped game),
# native (sanitizer tests and fuzz targets), fuzz32 (the fuzz targets of the
# native build and its test cases of damaged data as 32-bit programs, run
# under qemu-user) or tsan (the race
# detector's build of every test program but the fuzz targets).
#   build.sh TARGET         everything the target's tests need
#   build.sh TARGET game    the game and its sample data alone (win64, win32)
#   build.sh TARGET bench   the benchmark programs alone (native, win64)
# The dependencies are built once
# per machine: in the user's cache folder (tools/cache.sh), one entry per
# target and per everything that decides their bytes, shared by every clone.
# ORVANE_DEPS_BUILD names another build root to keep them in instead, per
# target in <root>/deps-<target>, where only those that some part of the
# build links are built (as the fuzz32 target's entry in the cache always
# does). The project's own objects go through ccache, kept in the same cache
# folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/cache.sh"
build=${ORVANE_BUILD:-$top/build}
usage="usage: build.sh win64|win32|native|fuzz32|tsan [game|bench]"
target=${1:?$usage}
mode=${2:-}
case $mode in
  ''|game|bench) ;;
  *) echo "build.sh: unknown part $mode ($usage)" >&2; exit 2 ;;
esac
jobs=${ORVANE_JOBS:-$(nproc)}

case $target in
  win64) args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-x86_64.cmake") ;;
  win32) args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-mingw-i686.cmake") ;;
  native) args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  fuzz32) args=(-DCMAKE_TOOLCHAIN_FILE="$top/cmake/linux-i386-toolchain.cmake") ;;
  # Off Windows, Lua throws its errors with _longjmp, which the race
  # detector does not intercept (it does longjmp): each error would leave its
  # frames on the detector's own fixed-size stack of callers, which some 2000
  # errors overflow. Its Lua throws with longjmp. Here, not in cmake/deps, so
  # that only this target's third-party build changes.
  tsan) args=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DORVANE_SANITIZER=thread
        -DCMAKE_C_FLAGS=-D_longjmp=longjmp) ;;
  *) echo "build.sh: unknown target $target" >&2; exit 2 ;;
esac

# Runs a command, showing its output only when it fails.
quiet() {
  local output
  output=$("$@" 2>&1) || { printf '%s\n' "$output" >&2; return 1; }
}

# The project's objects go through ccache when it is installed. Paths in the
# clone are hashed relative to it, and the build folder is left out of the
# hash, so that another clone of a commit built before finds its objects
# (their debug information then names the first clone's folder). Paths of the
# clone in compile definitions reach only the sources that use them
# (cmake/OrvanePathDefinitions.cmake).
ccache_args=()
if command -v ccache >/dev/null; then
  export CCACHE_DIR=${CCACHE_DIR:-$orvane_cache/ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  # The locale is part of an object's key (it sets the language of the
  # compiler's messages): one for every build, so that builds from any shell
  # and the test command's share their objects.
  export LC_ALL=C.UTF-8
  ccache_args=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# Compiler messages only; nothing when there is nothing to do.
build_in() {
  ninja -C "$1" -j "$jobs" --quiet "${@:2}" | { grep -v '^ninja: no work to do' || true; }
}
configure_deps() {
  quiet cmake -S "$top/cmake/deps" -B "$deps" -G Ninja -DDEPS_SRC="$deps_src" "${args[@]}"
}
# An entry of the cache is configured from its own copy of the recipe, not from
# the clone that made it: the fuzz32 entry builds its libraries later, on
# demand, and CMake checks its inputs again then, when that clone may be gone
# or hold another recipe.
configure_deps_entry() {
  local recipe=$deps/recipe
  mkdir -p "$recipe/cmake"
  cp -r "$top/cmake/deps" "$top/cmake/OrvaneSanitize.cmake" "$top"/cmake/*toolchain*.cmake "$recipe/cmake/"
  quiet cmake -S "$recipe/cmake/deps" -B "$deps" -G Ninja -DDEPS_SRC="$deps_src" "${args[@]//$top/$recipe}"
}

# What decides the bytes of the dependency build: its recipe, the target's
# tool chain and flags, the compilers and tools, and the source packages.
deps_key() {
  (cd "$top" && find cmake/deps cmake/OrvaneSanitize.cmake cmake/toolchain-*.cmake -type f | sort |
    xargs sha256sum)
  echo "$target ${args[*]//$top/} ${CFLAGS:-} ${CXXFLAGS:-} ${LDFLAGS:-}"
  cmake --version | head -n 1
  ninja --version
  { dpkg-query -W -f='${Package} ${Version}\n' googletest nasm clang-14 libclang-rt-14-dev \
      'binutils-mingw-w64*' 'gcc-mingw-w64*' 'g++-mingw-w64*' 'mingw-w64*' 2>/dev/null || true; } | sort
  if [ "$target" = fuzz32 ]; then
    # Its tool chain is named apart from the others', whose keys it leaves alone.
    (cd "$top" && sha256sum cmake/linux-i386-toolchain.cmake)
    dpkg-query -W -f='${Package} ${Version}\n' libc6-dev-i386 lib32gcc-12-dev lib32stdc++-12-dev 2>/dev/null || true
    # Entries made before they kept their own recipe point at a clone.
    echo "recipe kept in the entry"
  fi
  sort "$deps_src/versions" 2>/dev/null || ls "$deps_src"
}

if [ -n "${ORVANE_DEPS_BUILD:-}" ]; then
  deps=$ORVANE_DEPS_BUILD/deps-$target
  # Builds of other clones may share the folder: one at a time builds in it,
  # until the libraries this build links are made (below).
  mkdir -p "$ORVANE_DEPS_BUILD"
  exec {lock}>"$deps.lock"
  flock "$lock"
  # A folder first configured from a clone that is gone since is configured
  # again from this one; its built libraries stay.
  home=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$deps/CMakeCache.txt" 2>/dev/null || true)
  if [ -n "$home" ] && [ ! -d "$home" ]; then
    rm -f "$deps/CMakeCache.txt"
  fi
  [ -e "$deps/CMakeCache.txt" ] && [ -e "$deps/build.ninja" ] || configure_deps
  # CMake runs again where its inputs changed.
  quiet ninja -C "$deps" build.ninja
else
  # An entry is used only once it is complete. It is built under a lock, so
  # that a second run waits for it; an entry left incomplete by a run that
  # was killed is built again from nothing.
  key=$(deps_key | sha256sum | cut -c 1-16)
  deps=$orvane_cache/deps/$target-$key
  if [ ! -e "$deps/.complete" ]; then
    mkdir -p "$orvane_cache/deps"
    exec {lock}>"$deps.lock"
    flock "$lock"
    if [ ! -e "$deps/.complete" ]; then
      rm -rf "$deps"
      configure_deps_entry
      deps_key > "$deps/key.txt"
      [ "$target" = fuzz32 ] || build_in "$deps"
      touch "$deps/.complete"
    fi
    exec {lock}>&-
  fi
  if [ "$target" = fuzz32 ]; then
    # Configured only: the libraries its fuzz targets link are built below,
    # under the lock.
    exec {lock}>"$deps.lock"
    flock "$lock"
  fi
fi

out=$build/$target
if [ ! -e "$out/build.ninja" ] || ! grep -qxF "ORVANE_DEPS_DIR:PATH=$deps" "$out/CMakeCache.txt"; then
  # The build runs Python some twenty times and CMake's search for it a dozen
  # more. The python3 on PATH may be a launcher that picks an interpreter anew
  # on each call (pyenv's shims cost a second and a half of CPU a call, ten
  # times the interpreter's own start): the build runs the interpreter it
  # picks now, by its own path.
  python_args=()
  if python=$(python3 -c 'import sys; print(sys.executable)' 2>/dev/null) && [ -x "$python" ]; then
    python_args=(-DPython3_EXECUTABLE="$python")
  fi
  quiet cmake -S "$top" -B "$out" -G Ninja -DORVANE_DEPS_DIR="$deps" "${ccache_args[@]}" "${python_args[@]}" \
    "${args[@]}"
fi
quiet ninja -C "$out" build.ninja
if [ -n "${ORVANE_DEPS_BUILD:-}" ] || [ "$target" = fuzz32 ]; then
  mapfile -t used < "$out/deps-used.txt"
  if [ ${#used[@]} -gt 0 ]; then
    build_in "$deps" "${used[@]}"
  fi
  exec {lock}>&-
fi
case $mode in
  game)
    if [ "$target" != win64 ] && [ "$target" != win32 ]; then
      echo "build.sh: the game is built by the Windows targets only" >&2; exit 2
    fi
    build_in "$out" orvane orvane_data ;;
  bench)
    if [ "$target" = win32 ] || [ "$target" = tsan ]; then
      echo "build.sh: the benchmarks are built by native and win64" >&2; exit 2
    fi
    build_in "$out" bench ;;
  *)
    mapfile -t targets < "$out/build-targets.txt"
    build_in "$out" "${targets[@]}" ;;
esac
