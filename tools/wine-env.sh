# Sourced by the scripts that run Windows programs: the Wine prefix and a
# quiet, null sound device live in the build folder. A script sets
# "trap wine_teardown EXIT" before it starts anything, so that the display
# and the Wine server end on every way out.
. "$(dirname "${BASH_SOURCE[0]}")/limit.sh"

# The environment of every Wine process of the run.
wine_env() {
  local build
  build=$(cd "${1:?wine_env needs the build folder}" && pwd)
  export WINEPREFIX=$build/wineprefix
  export WINEDEBUG=${WINEDEBUG:--all,err+module}
  export WINEDLLOVERRIDES="mscoree,mshtml="
  # Wine names files in the locale's encoding: without a UTF-8 one, a file
  # whose name is not ASCII cannot be made.
  export LC_ALL=C.UTF-8
  export WINE64=/usr/lib/wine/wine64
  export WINESERVER=/usr/lib/wine/wineserver
  # Sound goes to ALSA's null device: no sound card is needed.
  export HOME=$build/home
  mkdir -p "$HOME"
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"
}

# Starts a virtual X display of its own (Xvfb) and points DISPLAY at it;
# ORVANE_SCREEN sets its size (1280x1024 by default).
wine_private_display() {
  local fifo=$HOME/.xvfb-display.$$ number=""
  rm -f "$fifo"
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${ORVANE_SCREEN:-1280x1024}x24" +extension GLX -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  read -r -t 30 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Xvfb did not report a display within 30 s" >&2
    return 1
  fi
  export DISPLAY=:$number
}

# Creates the prefix when missing and starts one Wine server for the whole run.
wine_start() {
  # A server left by a run that was killed would hold an old display.
  "$WINESERVER" -k 2>/dev/null || true
  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    # Its exit code means little (it warns about the missing 32-bit side);
    # the registry tells, once the server that writes it has ended.
    limit 300 "wineboot (creating the Wine prefix)" "$WINE64" wineboot -i </dev/null >/dev/null 2>&1
    limit 60 "the Wine server (saving the new prefix)" "$WINESERVER" -w
    if [ ! -e "$WINEPREFIX/system.reg" ]; then
      echo "wineboot did not create the Wine prefix $WINEPREFIX" >&2
      return 1
    fi
  fi
  # Its helper processes must not hold our pipes: the first Wine process of
  # the server has all its streams elsewhere.
  "$WINESERVER" -p </dev/null >/dev/null 2>&1
  # That first process also writes the run's settings into the registry.
  # It turns off Wine's automatic debugger: on a crash it would open its
  # crash window and wait on it until the test's timeout. A debugger command
  # that cannot start leaves the crashing program to end at once, with the
  # low byte of the exception's code as its exit code (5 for an access
  # violation), after Wine's line naming the exception.
  # On a display of our own (Xvfb) no window manager runs, and Wine would
  # wait 2 s for one at every hide of a window it leaves to the manager (a
  # window or box closed, a game ended): there, Wine places every window
  # itself. On a desktop the manager places them, as usual.
  # Its answer goes to a file: a pipe would stay open in the helpers.
  local answer settings code=0 managed='"Managed"=-'
  [ -n "${XVFB_PID:-}" ] && managed='"Managed"="N"'
  settings=$WINEPREFIX/drive_c/orvane-settings.reg
  printf '%s\r\n' 'REGEDIT4' '' \
    '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]' '"Debugger"="false"' '' \
    '[HKEY_CURRENT_USER\Software\Wine\X11 Driver]' "$managed" >"$settings"
  answer=$(mktemp)
  limit 120 "the first Wine process (writing the run's settings)" "$WINE64" reg import 'C:\orvane-settings.reg' \
    </dev/null >"$answer" 2>&1 || code=$?
  if [ "$code" != 0 ]; then
    echo "the first Wine process (writing the run's settings) failed ($code):" >&2
    cat "$answer" >&2
  fi
  rm -f "$answer" "$settings"
  [ "$code" = 0 ]
}

# wine_setup BUILD [private]: the environment, a display (a private one when
# asked or when none is set) and the Wine server.
wine_setup() {
  wine_env "$1" || return 1
  if [ "${2:-}" = private ] || [ -z "${DISPLAY:-}" ]; then
    wine_private_display || return 1
  fi
  wine_start
}

wine_teardown() {
  if [ -n "${WINESERVER:-}" ]; then
    timeout 30 "$WINESERVER" -k 2>/dev/null || true
  fi
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=
  fi
}
