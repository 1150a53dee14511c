#!/usr/bin/env bash
# Runs every test from nothing (as root on a fresh Debian 12 machine): set-up,
# then five chains side by side, each with its share of the cores:
#   native  builds, then runs the sanitizer tests and fuzz targets;
#   fuzz32  builds the fuzz targets as 32-bit programs, then runs them
#           (under qemu-user) for a few runs each, with the test cases of
#           damaged data (WORD32 in cmake/OrvaneTesting.cmake);
#   tsan    builds every native test program with the race detector,
#           then runs them: any report fails;
#   win64   builds while the Wine prefix starts, then runs the tests under Wine
#           while it builds the benchmarks;
#   win32   builds the shipped game, then checks what it imports.
# The Windows tests run on a virtual display of their own, never on the
# desktop. Each chain writes its log to build/test-logs; the summary comes
# last. Before any of it, a check that every include points down a layer.
# A test entry that passed in this build folder is not run again while its
# program and everything else it reads are the same (cmake/test_record.cmake):
# a run with nothing changed checks much and runs little. ORVANE_RERUN=1 runs
# every entry. Fails when anything fails.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
export ORVANE_BUILD=$build
jobs=${ORVANE_JOBS:-$(nproc)}
start=$(date +%s)
# The per-machine cache is the user's: fixed before Wine's environment moves HOME.
. "$top/tools/cache.sh"
export ORVANE_CACHE=$orvane_cache

. "$top/tools/wine-env.sh"
# Every way out ends the chains (each a process group of its own), the
# display and the Wine server.
declare -A chains=()
cleanup() {
  local pid
  for pid in "${!chains[@]}"; do kill -- -"$pid" 2>/dev/null; done
  wine_teardown
}
trap cleanup EXIT
trap 'exit 130' INT TERM
"$top/tools/setup.sh" || exit 1
echo "== include layers and class folders"
python3 "$top/tools/check_layers.py" "$top" || { echo "== FAILED: a folder includes a higher one, or defines members of a class in another folder"; exit 1; }

# The key of what the tests read besides their programs (the runner records
# it with each entry that passed), and the fixtures made once per machine.
. "$top/tools/fixture-cache.sh"
fixture_cache_env

logs=$build/test-logs
rm -rf "$logs"
mkdir -p "$logs"

# A share of the cores, in tenths of the machine, rounded up. The 64-bit
# Windows chain is the longest (its build, then the Windows tests, which
# cannot start before it): its build takes every core, and the other builds
# run at a lower priority (later_build), on what it leaves idle. Their shares
# keep them from crowding each other; test phases take more than builds,
# since each starts when its own build is done and the other chains may
# already be finished.
share() {
  local n=$(( (jobs * $1 + 9) / 10 ))
  echo $(( n < 1 ? 1 : n ))
}
since() { echo $(( $(date +%s) - $1 )); }
# The builds that can wait run at a lower priority. Only builds: a test
# waits on events with timeouts, and a lower priority under another load of
# the machine would starve it (a build has no timeout). Mildly, so that such
# a load does not starve them either. Among them, the native build goes
# first (niceness 2): its tests are the longest after the Windows ones, and
# on two cores it ended last, its tests after everything else. The race
# detector's and the 32-bit builds come next (5); the shipped game and the
# benchmarks, whose runs are short or none, last (7).
#   later_build NICENESS command...
later_build() {
  local niceness=$1
  shift
  nice -n "$niceness" "$@"
}
# Milestones go to the terminal as they happen; the rest to the chain's log.
exec 3>&1
say() {
  echo "== $*"
  echo "== $*" >&3
}

# build_target TARGET CORES [NICENESS]: with a niceness, at that lower priority.
build_target() {
  local target=$1 cores=$2 t run=()
  [ -n "${3:-}" ] && run=(later_build "$3")
  t=$(date +%s)
  if ORVANE_JOBS=$cores "${run[@]}" "$top/tools/build.sh" "$target"; then
    say "$target built in $(since "$t") s"
  else
    say "$target build FAILED"
    return 1
  fi
}

# Whatever failed goes to the chain's log; the count to the terminal.
run_ctest() {
  local target=$1 cores=$2 t code summary
  t=$(date +%s)
  find "$build/$target" \( -name '*.outlived' -o -name '*.killed' \) -delete
  (cd "$build/$target" && ctest -j "$cores" --output-on-failure --timeout 900) >"$logs/$target-ctest.log" 2>&1
  code=$?
  grep -v -E '^ +Start |Passed +[0-9.]+ sec$|^Test project |^$' "$logs/$target-ctest.log"
  summary=$(grep -o -E '[0-9]+ tests failed out of [0-9]+' "$logs/$target-ctest.log")
  say "$target tests $( [ "$code" = 0 ] && echo passed || echo FAILED ) in $(since "$t") s (${summary:-no summary})"
  return "$code"
}

# Tests must leave nothing in the system's temporary folder: during the run it
# is a folder of the build that must end empty.
check_temp_empty() {
  local folder=$1 left
  left=$(ls -A "$folder" 2>/dev/null)
  [ -z "$left" ] && return 0
  say "tests left files in the temporary folder $folder: $left"
  return 1
}

# A native sanitizer build: builds with its share of the cores at the given
# niceness, then runs its tests with another share, with a temporary folder of
# its own.
#   sanitizer_chain TARGET BUILD_CORES TEST_CORES NICENESS
sanitizer_chain() {
  local target=$1
  build_target "$target" "$2" "$4" || return 1
  local temp=$build/$target/temp
  rm -rf "$temp"
  mkdir -p "$temp"
  TMPDIR=$temp run_ctest "$target" "$3" && check_temp_empty "$temp"
}

native_chain() {
  sanitizer_chain native "$(share 5)" "$(share 10)" 2
}

win64_chain() {
  local wine built
  # The prefix and the Wine server start while the tests build.
  wine_start >"$logs/wine-start.log" 2>&1 &
  wine=$!
  build_target win64 "$(share 10)"
  built=$?
  if ! wait "$wine"; then
    say "Wine did not start: $(cat "$logs/wine-start.log")"
    return 1
  fi
  [ "$built" = 0 ] || return 1
  # The benchmarks are no tests and no part of the build above, but every
  # run compiles them, so that none stops building unseen: here, where all
  # of them are, while the tests run, at the lowest of the builds' priorities.
  ORVANE_JOBS=$(share 2) later_build 7 "$top/tools/build.sh" win64 bench >"$logs/win64-bench.log" 2>&1 &
  local bench=$! t=$(date +%s)
  local temp=$WINEPREFIX/drive_c/users/$(id -un)/Temp
  rm -rf "$temp"
  mkdir -p "$temp"
  # Half again as many programs as cores: a Windows program spends much of
  # its time waiting for frames and windows, and with one per core the cores
  # sat idle a third of the time once the other chains were done.
  run_ctest win64 $(( jobs + (jobs + 1) / 2 )) && check_temp_empty "$temp"
  local tested=$?
  if wait "$bench"; then
    say "win64 benchmarks built in $(since "$t") s"
  else
    cat "$logs/win64-bench.log"
    say "win64 benchmarks: build FAILED"
    return 1
  fi
  return "$tested"
}

# The race detector's build: its own dependency build (nothing there may carry
# the address checks), every test program and no fuzz target.
tsan_chain() {
  sanitizer_chain tsan "$(share 3)" "$(share 5)" 5
}

# The readers met with a 32-bit size_t, as in the shipped game: every seed
# and a short fixed run of new inputs each (the native chain does the long
# search), and the test cases of damaged data.
fuzz32_chain() {
  sanitizer_chain fuzz32 "$(share 2)" "$(share 3)" 5
}

win32_chain() {
  build_target win32 "$(share 2)" 7 && run_ctest win32 1
}

wine_env "$build"
wine_private_display || exit 1
echo "== building and testing native, fuzz32, tsan, win64 and win32 side by side with $jobs cores (logs in $logs)"
set -m
for chain in native fuzz32 tsan win64 win32; do
  "${chain}_chain" </dev/null >"$logs/$chain.log" 2>&1 &
  chains[$!]=$chain
done
status=0
while [ ${#chains[@]} -gt 0 ]; do
  wait -n -p done_pid "${!chains[@]}"
  code=$?
  chain=${chains[$done_pid]}
  unset "chains[$done_pid]"
  if [ "$code" != 0 ]; then
    status=1
    echo "== $chain FAILED:"
    grep -v '^== ' "$logs/$chain.log"
  fi
done

# The ten longest test programs of each target, and every program that lived
# on after its last case (the runner leaves a note beside its work folder).
for log in "$logs"/*-ctest.log; do
  [ -e "$log" ] || continue
  target=$(basename "$log" -ctest.log)
  echo "== the longest programs of $target:"
  sed -n -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' "$log" |
    sort -r -n | head -n 10 | awk '{ printf "  %8.1f s  %s\n", $1, $2 }'
  find "$build/$target" -name '*.outlived' | sort | while read -r note; do
    echo "== $target: $(basename "$note" .outlived) outlived its last case by $(cat "$note") s"
  done
  find "$build/$target" -name '*.killed' | sort | while read -r note; do
    echo "== $target: $(basename "$note" .killed) passed, and was ended by Wine's server at its exit"
  done
done

echo "== $( [ $status = 0 ] && echo PASSED || echo FAILED ) in $(since "$start") s"
exit $status
