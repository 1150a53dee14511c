#!/bin/sh
# Starts or stops the plain HTTP server of the web request tests:
#   http_server.sh start ROOT   serves ROOT on 127.0.0.1 (a port the system
#                               chooses, written to ROOT.port) with a 5 MB file
#   http_server.sh stop ROOT
set -eu
action=$1
root=$2
case $action in
  start)
    rm -rf "$root" "$root.port" "$root.pid" "$root.log"
    mkdir -p "$root"
    head -c 5242880 /dev/urandom > "$root/large.bin"
    # The log exists before the server starts: the background command opens
    # it whenever it gets to run, maybe after the first read below.
    : > "$root.log"
    # Proxy settings must not reach the server's clients either.
    env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u no_proxy -u NO_PROXY \
      python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$root" >> "$root.log" 2>&1 &
    pid=$!
    echo $pid > "$root.pid"
    # A minute at most: a loaded machine can take long to start python.
    for _ in $(seq 600); do
      port=$(sed -n 's/^Serving HTTP on .* port \([0-9]*\) .*/\1/p' "$root.log")
      if [ -n "$port" ]; then
        echo "$port" > "$root.port"
        exit 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "http_server.sh: the server did not start" >&2
    cat "$root.log" >&2
    exit 1
    ;;
  stop)
    if [ -f "$root.pid" ]; then
      kill "$(cat "$root.pid")" 2>/dev/null || true
      rm -f "$root.pid"
    fi
    ;;
esac
