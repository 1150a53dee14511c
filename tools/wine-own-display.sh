#!/usr/bin/env bash
# Runs one Windows program on a virtual display of its own, with a Wine server
# of its own, so that programs that move the pointer or need the foreground
# window run side by side without touching each other. Wine keeps the pointer
# and the foreground per server, and one server serves one prefix: the
# program gets a copy of the run's prefix ($WINEPREFIX, copied as
# wine_copy_prefix says) with an empty temporary folder, which must be empty
# again at the end. Display, server and copy end on
# every way out.
#   wine-own-display.sh loader program args...
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
if [ -z "${WINEPREFIX:-}" ] || [ ! -e "$WINEPREFIX/system.reg" ]; then
  echo "wine-own-display.sh: WINEPREFIX must name a made prefix (tools/wine-env.sh's wine_setup)" >&2
  exit 2
fi

# The copy lives beside the program's work folder; from here on every Wine
# command of this script means the copy's server.
template=$WINEPREFIX
export WINEPREFIX=$PWD.prefix
# Wine's own errors of windows, the desktop and OpenGL (none while they work):
# a window that cannot be made then says in the test's output what Wine met.
export WINEDEBUG=${WINEDEBUG:+$WINEDEBUG,}err+win,err+winstation,err+x11drv,err+wgl,err+opengl,err+winediag
# Mesa's software rasteriser starts a thread per core by default: with the
# display programs side by side, that many threads each only compete.
export LP_NUM_THREADS=${LP_NUM_THREADS:-2}
temp=$WINEPREFIX/drive_c/users/$(id -un)/Temp
teardown() {
  wine_teardown
  timeout 30 "$WINESERVER" -w 2>/dev/null
  rm -rf "$WINEPREFIX"
}
trap teardown EXIT
trap 'exit 130' INT TERM
# A step that fails before the program starts says which it was: the test's
# output would otherwise hold nothing but the exit code.
fail() {
  echo "wine-own-display.sh: $1 failed" >&2
  exit 1
}

wine_copy_prefix "$template" "$WINEPREFIX" || fail "copying the prefix"
rm -rf "$temp"
mkdir -p "$temp"
wine_private_display || fail "starting the display"
# A server left to end with its last program starts shutting its own
# processes down while that program's last threads end, and the program is
# killed seconds later: the server runs until the teardown, like the run's.
wine_start || fail "starting the Wine server"

# In the background, so that a signal ends the wait at once and the teardown
# ends the program with its server.
"$@" &
wait $!
code=$?
left=$(ls -A "$temp" 2>/dev/null)
if [ -n "$left" ]; then
  echo "the program left files in its temporary folder: $left"
  [ "$code" = 0 ] && code=1
fi
exit "$code"
