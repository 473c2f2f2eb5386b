#!/bin/bash
# Time from process start to the first frame on screen, in a 1280x720 window under Xvfb:
# cold (an empty art cache: the textures and sprites are generated, then stored) and warm
# (read back from the cache). Prints the median of a few runs of the game's own
# frameTimes.firstFrameMs, then where the time of one more warm start went (the game's
# start-up timeline, printed with --verbose). LP_NUM_THREADS and the like pass through.
#   bench/first_frame.sh [build/ci/app/vantage] [runs]
set -euo pipefail
game=${1:-build/ci/app/vantage}
runs=${2:-5}
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed (apt-get install xvfb)"; exit 1; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
measure() {  # $1: cold or warm
  local times=()
  for _ in $(seq "$runs"); do
    [ "$1" = cold ] && rm -rf "$root/cache"
    local data
    data=$(mktemp -d -p "$root")
    local json
    json=$(ALSOFT_DRIVERS=null XDG_CACHE_HOME="$root/cache" xvfb-run -a -s "-screen 0 1280x720x24" \
      "$game" --data-dir "$data" --window 1280x720 --frames 1 --dump-state 2>/dev/null | tail -n 1)
    times+=("$(python3 -c 'import json,sys; print(json.loads(sys.argv[1])["frameTimes"]["firstFrameMs"])' "$json")")
  done
  python3 - "$1" "${times[@]}" <<'PY'
import statistics, sys
values = sorted(float(v) for v in sys.argv[2:])
print(f"{sys.argv[1]}: first frame median {statistics.median(values):.0f} ms (min {values[0]:.0f}, max {values[-1]:.0f}) over {len(values)} runs")
PY
}
measure cold
measure warm
echo "warm start, phase by phase (ms since the program's statics; [worker] ran beside the main thread):"
data=$(mktemp -d -p "$root")
ALSOFT_DRIVERS=null XDG_CACHE_HOME="$root/cache" xvfb-run -a -s "-screen 0 1280x720x24" \
  "$game" --data-dir "$data" --window 1280x720 --frames 1 --verbose 2>&1 >/dev/null |
  sed -n '/start-up, in milliseconds/,/first frame presented/p' | tail -n +2
