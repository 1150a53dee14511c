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
  # No .NET or HTML engine; and no HID or USB bus drivers (pads and joysticks,
  # which nothing here reads): idle, they take a seventh of a core for each
  # Wine server.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winebus.sys,wineusb.sys=d"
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

# wine_copy_prefix FROM TO: a prefix as a copy of another. The system's
# folder, most of the prefix, is only read: hard links. The rest is small and
# some of it is written in place (the registry, the users' folders): copied,
# but for the files of the temporary folder. Other programs may add or remove
# files in it meanwhile, which tar only warns about. The users' folders that
# led to FROM's home lead to this environment's.
wine_copy_prefix() {
  local from=$1 to=$2 codes link
  rm -rf "$to"
  mkdir -p "$to/drive_c"
  cp -al "$from/drive_c/windows" "$to/drive_c/" || return 1
  tar -C "$from" -cf - --exclude=./drive_c/windows --exclude='./drive_c/users/*/Temp/*' --exclude=./wineserver \
    --warning=no-file-changed --warning=no-file-removed --warning=no-file-shrank . | tar -C "$to" -xf -
  codes=("${PIPESTATUS[@]}")
  [ "${codes[0]}" -le 1 ] && [ "${codes[1]}" = 0 ] || return 1
  # Settings files in the system's folder are rewritten in place.
  find "$to/drive_c/windows" -type f -iname '*.ini' -exec sh -c \
    'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} + || return 1
  if [ -e "$from/.home" ]; then
    while IFS= read -r -d '' link; do
      [ "$(readlink "$link")" = "$(cat "$from/.home")" ] && ln -sfn "$HOME" "$link"
    done < <(find "$to/drive_c/users" -type l -print0)
    echo "$HOME" > "$to/.home"
  fi
}

# Makes a new prefix in the folder WINEPREFIX names; a made prefix notes the
# home its users' folders lead to.
wine_boot_prefix() {
  # Its exit code means little (it warns about the missing 32-bit side);
  # the registry tells, once the server that writes it has ended.
  limit 300 "wineboot (creating the Wine prefix)" "$WINE64" wineboot -i </dev/null >/dev/null 2>&1
  limit 60 "the Wine server (saving the new prefix)" "$WINESERVER" -w
  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    echo "wineboot did not create the Wine prefix $WINEPREFIX" >&2
    return 1
  fi
  echo "$HOME" > "$WINEPREFIX/.home"
}

# A new prefix takes wineboot half a minute; a copy of one made before for
# the same Wine, seconds. The per-machine cache (ORVANE_CACHE) keeps one for
# each version of Wine and of this script.
wine_new_prefix() {
  if [ -z "${ORVANE_CACHE:-}" ]; then
    wine_boot_prefix
    return
  fi
  local key made lock prefix=$WINEPREFIX
  key=$( { dpkg-query -W wine wine64 libwine 2>/dev/null; cat "${BASH_SOURCE[0]}"; } | sha256sum | cut -c 1-16)
  made=$ORVANE_CACHE/wineprefix-$key
  exec {lock}>"$made.lock"
  flock "$lock"
  if [ ! -e "$made/system.reg" ]; then
    rm -rf "$made.part" "$made"
    WINEPREFIX=$made.part wine_boot_prefix || { exec {lock}>&-; return 1; }
    mv "$made.part" "$made"
  fi
  touch "$made"
  # Those of other versions that no run used for a week go.
  find "$ORVANE_CACHE" -mindepth 1 -maxdepth 1 -name 'wineprefix-*' ! -name "wineprefix-$key*" -mtime +7 \
    -exec rm -rf {} +
  wine_copy_prefix "$made" "$prefix"
  local copied=$?
  exec {lock}>&-
  [ "$copied" = 0 ] || echo "copying the Wine prefix $made to $prefix failed" >&2
  return "$copied"
}

# Creates the prefix when missing and starts one Wine server for the whole run.
wine_start() {
  # A server left by a run that was killed would hold an old display.
  "$WINESERVER" -k 2>/dev/null || true
  if [ ! -e "$WINEPREFIX/system.reg" ]; then
    wine_new_prefix || return 1
  fi
  # Rarely, on a loaded machine, the first process of a new server fails
  # without a word: a fresh server gets two more tries.
  local attempt
  for attempt in 1 2 3; do
    # Its helper processes must not hold our pipes: the first Wine process
    # of the server has all its streams elsewhere.
    "$WINESERVER" -p </dev/null >/dev/null 2>&1
    wine_write_settings && return 0
    timeout 30 "$WINESERVER" -k 2>/dev/null || true
    timeout 30 "$WINESERVER" -w 2>/dev/null || true
  done
  return 1
}

# The first Wine process of the server writes the run's settings into the
# registry. It turns off Wine's automatic debugger: on a crash it would open
# its crash window and wait on it until the test's timeout. A debugger
# command that cannot start leaves the crashing program to end at once, with
# the low byte of the exception's code as its exit code (5 for an access
# violation), after Wine's line naming the exception.
# On a display of our own (Xvfb) no window manager runs, and Wine would wait
# 2 s for one at every hide of a window it leaves to the manager (a window or
# box closed, a game ended): there, Wine places every window itself. On a
# desktop the manager places them, as usual.
wine_write_settings() {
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
