#!/usr/bin/env bash
# Runs every test from nothing (as root on a fresh Debian 12 machine): set-up,
# the three builds, the Windows tests under Wine, the native sanitizer tests and
# fuzz targets, after the check that every include points down a layer. Fails
# when anything fails.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
export ORVANE_BUILD=$build
start=$(date +%s)

"$top/tools/setup.sh" || exit 1
echo "== include layers"
python3 "$top/tools/check_layers.py" "$top" || { echo "== FAILED: a folder includes a higher one"; exit 1; }
for target in native win64 win32; do
  echo "== building $target"
  "$top/tools/build.sh" "$target" || { echo "== build of $target FAILED"; exit 1; }
done

. "$top/tools/wine-env.sh"
wine_setup "$build"
trap wine_teardown EXIT

jobs=${ORVANE_JOBS:-$(nproc)}
status=0
# ctest's summary and whatever failed; one line per passing test is noise.
quiet_passes() { grep -v -E '^ +Start |Passed +[0-9.]+ sec$' || true; }
echo "== Windows x86_64 tests (Wine)"
(cd "$build/win64" && ctest -j "$jobs" --output-on-failure --timeout 600) | quiet_passes
[ "${PIPESTATUS[0]}" = 0 ] || status=1
echo "== native sanitizer tests and fuzz targets"
(cd "$build/native" && ctest -j "$jobs" --output-on-failure --timeout 900) | quiet_passes
[ "${PIPESTATUS[0]}" = 0 ] || status=1
echo "== Windows i686 (built, not run: 32-bit programs cannot run here)"
(cd "$build/win32" && ctest --output-on-failure) | quiet_passes
[ "${PIPESTATUS[0]}" = 0 ] || status=1

echo "== $( [ $status = 0 ] && echo PASSED || echo FAILED ) in $(( $(date +%s) - start )) s"
exit $status
