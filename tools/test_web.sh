#!/usr/bin/env bash
# Builds the browser build with emcc, runs its test programs under node as WebAssembly,
# then plays the page in headless Chromium: the bot wins level 1 and the menu, play and
# level-complete screenshots are checked. Needs tools/setup_web.sh first.
#
#   tools/test_web.sh               # fails when the web toolchain is missing
#   tools/test_web.sh --if-present  # says so and succeeds instead (what CI uses)
#   tools/test_web.sh --docs        # also keeps the screenshots in docs/screenshots
set -euo pipefail
cd "$(dirname "$0")/.."

if_present=0 docs=0
for arg in "$@"; do
  case "$arg" in
    --if-present) if_present=1 ;;
    --docs) docs=1 ;;
    *) echo "test_web: unknown option $arg (try --if-present or --docs)" >&2; exit 2 ;;
  esac
done

deps="${VANTAGE_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vantage/web}"
if ! command -v emcc >/dev/null 2>&1 || [ ! -f "$deps/prefix/.done-headers" ]; then
  if [ "$if_present" = 1 ]; then
    echo "test_web: no web toolchain here (tools/setup_web.sh sets it up); skipping the WebAssembly tests"
    exit 0
  fi
  echo "test_web: no web toolchain: run tools/setup_web.sh first" >&2
  exit 1
fi

jobs="$(nproc 2>/dev/null || echo 2)"
cmake --preset web
cmake --build --preset web -j"$jobs"
ctest --preset web -j"$jobs"

# The page itself, in a browser.
shots=build/web/browser-check
python3 tools/web_browser_check.py build/web/site "$shots"
if [ "$docs" = 1 ]; then
  cp "$shots"/web_menu.png "$shots"/web_play.png "$shots"/web_level_complete.png docs/screenshots/
  echo "test_web: screenshots copied to docs/screenshots"
fi
