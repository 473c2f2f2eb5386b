#!/bin/bash
# CPU the idle main menu takes in a real window: the game opens the menu at 1280x720 under
# Xvfb, is left alone to settle, and its user+system time is read from /proc over a stretch
# of standing still. Runs on llvmpipe with two threads and with its default.
#   bench/idle_menu_cpu.sh [build/ci/app/vantage] [seconds] [settle seconds]
# The splash holds the screen for 3 s; the menu then loads, fades in and opens the daily
# bonus, which on a loaded machine takes until 6-7 s after launch. The default settle of
# 10 s starts the count once all that is over, on a menu that is really idle.
set -euo pipefail
game=${1:-build/ci/app/vantage}
seconds=${2:-20}
settle=${3:-10}
command -v xvfb-run >/dev/null || { echo "xvfb-run is needed (apt-get install xvfb)"; exit 1; }
ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
for threads in 2 0; do
  data=$(mktemp -d)
  env_threads=()
  [ "$threads" != 0 ] && env_threads=(LP_NUM_THREADS="$threads")
  env "${env_threads[@]}" ALSOFT_DRIVERS=null XDG_CACHE_HOME="$data/cache" xvfb-run -a -s "-screen 0 1280x720x24" \
    "$game" --data-dir "$data" --window 1280x720 >/dev/null 2>&1 &
  runner=$!
  # The game is the xvfb-run child that runs our binary.
  pid=""
  for _ in $(seq 50); do
    pid=$(pgrep -n -P "$runner" -f "$(basename "$game")" || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "the game did not start"; kill "$runner"; exit 1; }
  sleep "$settle"
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  kill "$pid"
  wait "$runner" || true
  rm -rf "$data"
  threads_name=$([ "$threads" = 0 ] && echo default || echo "$threads")
  python3 -c "print(f'threads=$threads_name idle menu: {100 * ($after - $before) / $ticks / $seconds:.1f} % of a core over $seconds s')"
done
