#!/usr/bin/env bash
# Sets up, builds and starts Vantage. Extra arguments go to the game (see --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target vantage
exec build/release/app/vantage "$@"
