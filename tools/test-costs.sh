#!/usr/bin/env bash
# Writes tests/test-costs.txt, the seconds each test entry took, per build,
# from the ctest logs of a run that ran every entry: a fresh clone's, or
# ORVANE_RERUN=1 tools/test.sh (an entry that passed before and was not run
# again took no time). ctest starts the costliest entries first
# (cmake/OrvaneTesting.cmake); entries under 2 s are left out.
#   tools/test-costs.sh [logs folder, build/test-logs by default]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
logs=${1:-${ORVANE_BUILD:-$top/build}/test-logs}
out=$top/tests/test-costs.txt
{
  printf '%s\n' "# Seconds each test entry took in a full run, per build: ctest starts the" \
    "# costliest first (cmake/OrvaneTesting.cmake). Written by tools/test-costs.sh."
  for build in native tsan win64 fuzz32; do
    log=$logs/$build-ctest.log
    if [ ! -e "$log" ]; then
      # Keep what the list had for a build the logs do not cover.
      grep "^$build " "$out" 2>/dev/null || true
      continue
    fi
    sed -n -E 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9]+)\.[0-9]+ sec$/\1 \2/p' "$log" |
      awk -v build="$build" '$2 >= 2 { print build, $1, $2 }' | sort -k3,3nr -k2,2
  done
} > "$out.part"
mv "$out.part" "$out"
echo "test-costs.sh: $(grep -c -v '^#' "$out") entries in $out"
