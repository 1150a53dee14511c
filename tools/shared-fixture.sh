#!/usr/bin/env bash
# Makes a folder of test fixtures or of game data, once for every build
# folder of a test run: the build rules call it in place of the generator.
#   shared-fixture.sh NAME FOLDER COMMAND ARGS...
# runs COMMAND ARGS... FOLDER, the generator writing into the folder named
# last. Under tools/test.sh (ORVANE_FIXTURES names the per-machine folder of
# made fixtures, in the cache of tools/cache.sh) the first build folder to
# need it runs the generator into $ORVANE_FIXTURES/NAME-KEY, and every build
# folder copies the files from there, in this run and in later runs of any
# clone with the same inputs. KEY is a digest of the command (with the
# clone's own folder left out) and of ORVANE_INPUTS_KEY (every file of the
# clone that is not compiled, and the installed packages): what the
# generators read. tools/test.sh removes the entries no run used for a week.
set -euo pipefail
name=${1:?usage: shared-fixture.sh NAME FOLDER COMMAND ARGS...}
folder=${2:?usage: shared-fixture.sh NAME FOLDER COMMAND ARGS...}
shift 2
mkdir -p "$folder"
if [ -z "${ORVANE_FIXTURES:-}" ] || [ -z "${ORVANE_INPUTS_KEY:-}" ]; then
  exec "$@" "$folder"
fi
top=$(cd "$(dirname "$0")/.." && pwd)
key=$(printf '%s\n' "$ORVANE_INPUTS_KEY" "$name" "${@//"$top"/}" | sha256sum | cut -c 1-16)
made=$ORVANE_FIXTURES/$name-$key
mkdir -p "$ORVANE_FIXTURES"
# One build folder makes it while the others wait; a folder gets its final
# name only once complete.
exec {lock}>"$made.lock"
flock "$lock"
if [ ! -d "$made" ]; then
  # Every build of the run waits for it, the longest too: it runs at the
  # normal priority, whichever build comes first (tools/test.sh lowers the
  # others'; only root may raise it back, elsewhere it stays as it is).
  renice -n 0 -p "$BASHPID" >/dev/null 2>&1 || true
  rm -rf "$made.part"
  mkdir -p "$made.part"
  "$@" "$made.part"
  mv "$made.part" "$made"
fi
touch "$made"
exec {lock}>&-
# Copied, with new times: each build folder's files are its own, and newer
# than what made them.
cp -R "$made/." "$folder/"
