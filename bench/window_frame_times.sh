#!/bin/bash
# Frame times of the busiest level in a real window: level 2 with the bot, 1280x720 under
# Xvfb, on llvmpipe with two threads and with its default, at both qualities. Prints the
# game's own frameTimes (wall clock, after the scene's first 120 frames), peak memory, and
# each mean against the figures measured on a quiet machine (load 2.5) before the surface
# shader was specialised and hidden cameras skipped: 43.5 ms on two threads at the
# default quality, 23.6 ms at low, 16.9 ms on the default threads at the default quality.
# Frame times move with the machine's load: compare runs made in the same minute.
#   bench/window_frame_times.sh [build/ci/app/vantage] [frames]
set -euo pipefail
game=${1:-build/ci/app/vantage}
frames=${2:-1500}
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed (apt-get install xvfb)"; exit 1; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for threads in 2 0; do
  for quality in default low; do
    data=$(mktemp -d)
    env_threads=()
    [ "$threads" != 0 ] && env_threads=(LP_NUM_THREADS="$threads")
    json=$(env "${env_threads[@]}" ALSOFT_DRIVERS=null xvfb-run -a -s "-screen 0 1280x720x24" \
      /usr/bin/time -f "%M" -o "$data/rss" "$game" --level 2 --autoplay --frames "$frames" --seed 1 \
      --data-dir "$data" --quality "$quality" --dump-state 2>/dev/null | tail -n 1)
    rss_kb=$(cat "$data/rss")
    case "$threads/$quality" in
      2/default) before=43.5 ;;
      2/low) before=23.6 ;;
      0/default) before=16.9 ;;
      *) before="" ;;
    esac
    python3 - "$json" "$threads" "$quality" "$rss_kb" "$before" <<'PY'
import json, sys
times = json.loads(sys.argv[1])["frameTimes"]
threads = "default" if sys.argv[2] == "0" else sys.argv[2]
line = (f"threads={threads:7} quality={sys.argv[3]:7} frames={times['frames']} mean={times['meanMs']:.1f} ms "
        f"p99={times['p99Ms']:.1f} ms max={times['maxMs']:.1f} ms peak={int(sys.argv[4]) / 1024:.0f} MB")
if sys.argv[5]:
    line += f" vs_before={times['meanMs'] / float(sys.argv[5]):.2f}"
print(line)
PY
    rm -rf "$data"
  done
done
