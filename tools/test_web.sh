#!/usr/bin/env bash
# Builds the browser build's test programs with emcc and runs them under node as
# WebAssembly. Needs tools/setup_web.sh first.
#
#   tools/test_web.sh               # fails when the web toolchain is missing
#   tools/test_web.sh --if-present  # says so and succeeds instead (what CI uses)
set -euo pipefail
cd "$(dirname "$0")/.."

deps="${VANTAGE_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vantage/web}"
if ! command -v emcc >/dev/null 2>&1 || [ ! -f "$deps/prefix/.done-headers" ]; then
  if [ "${1:-}" = "--if-present" ]; then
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
