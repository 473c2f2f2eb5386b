#!/usr/bin/env bash
# Re-takes the screenshots under docs/screenshots from a release build, offscreen.
# Usage: tools/docs_screenshots.sh [path/to/vantage]
set -euo pipefail
cd "$(dirname "$0")/.."
game=${1:-build/release/app/vantage}
out=docs/screenshots
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
script=$(mktemp)
trap 'rm -rf "$data" "$script"' EXIT

shot() {  # shot NAME LEVEL FRAMES [extra options...]
  local name=$1 level=$2 frames=$3
  shift 3
  rm -rf "$data"/*
  "$game" --level "$level" --frames "$frames" --seed 1 --data-dir "$data" --screenshot "$out/$name.png" "$@" >/dev/null
}

# The mission popup: free bullets claimed (the house video skipped), then the help
# picture for 4 s, then the mission.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}, {"frame": 760, "type": "click", "target": "btn_AdSkip"}]\n' >"$script"
shot level1_mission 1 1060 --input "$script"
# The house video that comes with the free bullets, half-way through.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}]\n' >"$script"
shot house_ad_rewarded 1 850 --input "$script"
# The bot playing: the open view, then the scope on the target, then the result.
shot level1_play 1 600 --autoplay
shot level1_scope 1 1000 --autoplay
shot level1_bullet_camera 1 1420 --autoplay
shot level1_complete 1 2600 --autoplay
# A target that gets away: the fail page after the countdown.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}, {"frame": 760, "type": "click", "target": "btn_AdSkip"}, {"frame": 1000, "type": "click", "target": "MissionStart"}]\n' >"$script"
shot level3_fail 3 5400 --input "$script"
# Retry on the fail page: the house interstitial over the menu.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}, {"frame": 760, "type": "click", "target": "btn_AdSkip"}, {"frame": 1000, "type": "click", "target": "MissionStart"}, {"frame": 5400, "type": "click", "target": "LFRetry"}]\n' >"$script"
shot house_ad_interstitial 3 5500 --input "$script"
echo "screenshots written to $out"
