#!/usr/bin/env bash
# Builds the browser build and serves it on this machine, for playing it in a browser:
#
#   tools/setup_web.sh && tools/play_web.sh [PORT]
#
# Then open the address it prints (add ?autoplay&level=1 to watch the bot play level 1).
# Only 127.0.0.1 is served; Ctrl+C stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."

port="${1:-8080}"
case "$port" in
  ''|*[!0-9]*) echo "play_web: the port must be a number, not '$port'" >&2; exit 2 ;;
esac
deps="${VANTAGE_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vantage/web}"
if ! command -v emcc >/dev/null 2>&1 || [ ! -f "$deps/prefix/.done-headers" ]; then
  echo "play_web: no web toolchain: run tools/setup_web.sh first" >&2
  exit 1
fi

jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset web >/dev/null
cmake --build --preset web -j"$jobs" --target vantage
echo "play_web: open http://127.0.0.1:$port/ in a browser with WebGL 2 (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/site
