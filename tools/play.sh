#!/usr/bin/env bash
# Builds the game with its sample data, and nothing else (no test program),
# and starts it under Wine (as root on a fresh Debian 12 machine): on the
# real display when there is one, else on a virtual one, which it names
# first, since there no window shows.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORVANE_BUILD:-$top/build}
export ORVANE_BUILD=$build

"$top/tools/setup.sh"
# The sample data is made once per machine and shared with the test runs.
. "$top/tools/cache.sh"
export ORVANE_CACHE=$orvane_cache
. "$top/tools/fixture-cache.sh"
fixture_cache_env
echo "== building the game and its sample data (win64)"
"$top/tools/build.sh" win64 game

. "$top/tools/wine-env.sh"
trap wine_teardown EXIT
trap 'exit 130' INT TERM
shown=${DISPLAY:-}
wine_setup "$build"
if [ -n "$shown" ]; then
  echo "== the game opens its window on the display $DISPLAY; it ends when you close it (or Ctrl+C here)"
else
  echo "== no display here: the game runs on a virtual display ($DISPLAY, Xvfb) with no window to see."
  echo "   Ctrl+C here ends it. A picture of it meanwhile, from another shell:"
  echo "   import -display $DISPLAY -window root game.png"
fi
echo "   The game's log: $WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Tarnwell/Orvane/log.txt"
cd "$build/win64/player"
# In the background, so that Ctrl+C ends the wait at once: the way out
# ends the game with its Wine server, then the display.
set +e
"$WINE64" orvane.exe &
wait $!
code=$?
set -e
echo "orvane.exe exited with code $code"
exit $code
