#!/usr/bin/env bash
# Prepares a fresh Debian 12 machine (run as root): packages, the dependencies'
# Debian source packages (in the per-machine cache, tools/cache.sh), and the
# Wine prefix folder. Safe to run again: every step that is already done is
# skipped. Runs at the same time wait for each other.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/tools/limit.sh"
. "$top/tools/cache.sh"
build=${ORVANE_BUILD:-$top/build}
src=$deps_src
mkdir -p "$build" "$orvane_cache"
exec {lock}>"$orvane_cache/setup.lock"
limit 7200 "setup: waiting for another run's set-up" flock "$lock"

packages=(
  cmake ninja-build ccache clang libclang-rt-14-dev lld googletest
  gcc-multilib g++-multilib qemu-user
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  gcc-mingw-w64-x86-64-posix gcc-mingw-w64-i686-posix
  wine wine64 xvfb xauth
  dpkg-dev xz-utils bzip2
  nasm zip unzip imagemagick sox vorbis-tools ffmpeg fonts-dejavu-core python3
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# Source packages need a deb-src entry: derive it from the machine's own apt
# sources so that no mirror is ever named here.
srclist=/etc/apt/sources.list.d/orvane-deb-src.sources
srclegacy=/etc/apt/sources.list.d/orvane-deb-src.list
need_update=0
if [ ! -e "$srclist" ] && [ ! -e "$srclegacy" ]; then
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources > "$srclist.part"
    mv "$srclist.part" "$srclist"
  elif [ -e /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' > "$srclegacy.part"
    mv "$srclegacy.part" "$srclegacy"
  else
    echo "setup: no apt sources to derive a deb-src entry from" >&2; exit 1
  fi
  need_update=1
fi
updated=0
apt_update() {
  [ $updated = 1 ] && return 0
  limit 900 "setup: apt-get update" apt-get update -qq || { echo "setup: apt-get update failed" >&2; exit 1; }
  updated=1
}
if [ ${#missing[@]} -gt 0 ] || [ $need_update = 1 ]; then
  apt_update
fi
if [ ${#missing[@]} -gt 0 ]; then
  limit 3600 "setup: installing ${missing[*]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Upstream folder names are stable within Debian 12; the Debian revision is not,
# so fetch by package name and find the folder by its upstream name.
declare -A folders=(
  [zlib]=zlib-1.2.13.dfsg [libpng1.6]=libpng1.6-1.6.39 [libjpeg-turbo]=libjpeg-turbo-2.1.5
  [freetype]=freetype-2.12.1+dfsg [libogg]=libogg-1.3.5 [libvorbis]=libvorbis-1.3.7
  [libtheora]=libtheora-1.1.1+dfsg.1 [lzma]=lzma-9.22 [lua5.1]=lua5.1-5.1.5 [tinyxml]=tinyxml-2.6.2
)
mkdir -p "$src"
if [ ! -e "$src/.complete" ]; then
  fetch=()
  for pkg in "${!folders[@]}"; do
    [ -d "$src/${folders[$pkg]}" ] || fetch+=("$pkg")
  done
  if [ ${#fetch[@]} -gt 0 ]; then
    # The package lists may have been cleaned since the last update.
    apt_update
    # Downloads unpack in a folder of their own; a source folder gets its
    # final name only once complete, so an interrupted run leaves none half made.
    staging=$src/.staging
    rm -rf "$staging"
    mkdir -p "$staging"
    cd "$staging"
    for pkg in "${fetch[@]}"; do
      # Newest revision first; a mirror may lack one pocket's sources
      # (security updates, say), so fall back to the next revision it has.
      versions=$(limit 300 "setup: looking up the source package $pkg" apt-cache showsrc "$pkg" |
        awk '/^Version:/ {print $2}' | sort -V -r -u) || true
      got=0
      for v in $versions; do
        if limit 600 "setup: fetching the source package $pkg=$v" \
            apt-get source --download-only -qq "$pkg=$v" >/dev/null 2>&1; then
          got=1; break
        fi
      done
      [ $got = 1 ] || { echo "setup: cannot fetch the source package $pkg" >&2; exit 1; }
      dsc=$(ls "${pkg}"_*.dsc | sort -V | tail -n 1)
      dpkg-source --no-check -x "$dsc" >/dev/null
      [ -d "${folders[$pkg]}" ] || { echo "setup: $pkg did not unpack to ${folders[$pkg]}" >&2; exit 1; }
      mv "${folders[$pkg]}" "$src/"
      # The dependency builds are keyed by these.
      echo "$pkg $v" >> "$src/versions"
      rm -rf ./*
    done
    cd "$src"
    rm -rf "$staging"
  fi
  touch "$src/.complete"
fi
