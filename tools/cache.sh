# Sourced by the scripts: the per-machine cache folder, outside every clone,
# for what does not change with the project's own code: the unpacked source
# packages, the dependency builds and the compiler cache. ORVANE_CACHE names
# another place.
orvane_cache=${ORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvane}
# The source packages live beside the dependency builds: in the cache, or in
# the build root that ORVANE_DEPS_BUILD names.
if [ -n "${ORVANE_DEPS_BUILD:-}" ]; then
  deps_src=$ORVANE_DEPS_BUILD/deps-src
else
  deps_src=$orvane_cache/deps-src
fi
