#!/usr/bin/env bash
# Builds the game with its sample data and starts it under Wine (as root on
# a fresh Debian 12 machine): on the real display when there is one, else on a
# virtual one.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
export ORVANE_BUILD=$build

"$top/tools/setup.sh"
"$top/tools/build.sh" win64

. "$top/tools/wine-env.sh"
trap wine_teardown EXIT
wine_setup "$build"
cd "$build/win64/player"
set +e
"$WINE64" orvane.exe
code=$?
echo "orvane.exe exited with code $code"
exit $code
