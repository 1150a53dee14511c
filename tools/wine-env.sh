# Sourced by the scripts that run Windows programs: the Wine prefix and a
# quiet, null sound device live in the build folder, and an X display is made
# when there is none.
wine_setup() {
  local build
  build=$(cd "${1:?wine_setup needs the build folder}" && pwd)
  export WINEPREFIX=$build/wineprefix
  export WINEDEBUG=${WINEDEBUG:--all,err+module}
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINE64=/usr/lib/wine/wine64
  export WINESERVER=/usr/lib/wine/wineserver
  # Sound goes to ALSA's null device: no sound card is needed.
  export HOME=$build/home
  mkdir -p "$HOME"
  printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' > "$HOME/.asoundrc"

  if [ -z "${DISPLAY:-}" ]; then
    local fifo
    fifo=$(mktemp -u)
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 +extension GLX -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
    XVFB_PID=$!
    local number
    read -r number <"$fifo"
    rm -f "$fifo"
    export DISPLAY=:$number
  fi

  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    "$WINE64" wineboot -i </dev/null >/dev/null 2>&1 || true
  fi
  # One server for the whole run; its helper processes must not hold our pipes.
  "$WINESERVER" -p
  "$WINE64" cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_teardown() {
  "$WINESERVER" -k 2>/dev/null || true
  if [ -n "${XVFB_PID:-}" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
}
