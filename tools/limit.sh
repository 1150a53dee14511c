# Sourced by the scripts: runs one step that can hang (the network, a stuck
# lock, Wine) within a time limit, and says which step it was.
#   limit SECONDS "what it does" command args...
limit() {
  local seconds=$1 what=$2 code
  shift 2
  timeout --kill-after=10 "$seconds" "$@"
  code=$?
  if [ $code = 124 ] || [ $code = 137 ]; then
    echo "$what did not finish within $seconds s: stopped" >&2
  fi
  return $code
}
