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
# The bot playing (after it has watched the 5-second free-bullets video): the open view,
# then the scope on the target, then the result.
shot level1_play 1 900 --autoplay
shot level1_scope 1 1300 --autoplay
shot level1_bullet_camera 1 1720 --autoplay
shot level1_complete 1 2900 --autoplay
# A target that gets away: the fail page after the countdown.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}, {"frame": 760, "type": "click", "target": "btn_AdSkip"}, {"frame": 1000, "type": "click", "target": "MissionStart"}]\n' >"$script"
shot level3_fail 3 5400 --input "$script"
# Retry on the fail page: the house interstitial over the menu.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}, {"frame": 760, "type": "click", "target": "btn_AdSkip"}, {"frame": 1000, "type": "click", "target": "MissionStart"}, {"frame": 5400, "type": "click", "target": "LFRetry"}]\n' >"$script"
shot house_ad_interstitial 3 5500 --input "$script"
# Traffic on the avenue below the second level's vantage point: the view tilted down.
printf '[{"frame":700,"type":"click","target":"ClaimBullets"},{"frame":760,"type":"click","target":"btn_AdSkip"},{"frame":1000,"type":"click","target":"MissionStart"},{"frame":1010,"type":"pointer_down","x":640,"y":400},{"frame":1011,"type":"pointer_move","x":640,"y":385},{"frame":1012,"type":"pointer_move","x":640,"y":370},{"frame":1013,"type":"pointer_move","x":640,"y":355},{"frame":1014,"type":"pointer_move","x":640,"y":340},{"frame":1015,"type":"pointer_move","x":640,"y":325},{"frame":1016,"type":"pointer_move","x":640,"y":310},{"frame":1017,"type":"pointer_move","x":640,"y":295},{"frame":1018,"type":"pointer_move","x":640,"y":280},{"frame":1019,"type":"pointer_move","x":640,"y":265},{"frame":1020,"type":"pointer_move","x":640,"y":250},{"frame":1022,"type":"pointer_up","x":640,"y":250}]\n' >"$script"
shot traffic_vantage 2 1500 --input "$script"
# A car shot through the scope: thrown up over the crossing, burning.
printf '[{"frame":700,"type":"click","target":"ClaimBullets"},{"frame":760,"type":"click","target":"btn_AdSkip"},{"frame":1000,"type":"click","target":"MissionStart"},{"frame":1010,"type":"pointer_down","x":640,"y":400},{"frame":1011,"type":"pointer_move","x":637,"y":385},{"frame":1012,"type":"pointer_move","x":634,"y":370},{"frame":1013,"type":"pointer_move","x":631,"y":355},{"frame":1014,"type":"pointer_move","x":629,"y":340},{"frame":1015,"type":"pointer_move","x":626,"y":325},{"frame":1016,"type":"pointer_move","x":623,"y":310},{"frame":1017,"type":"pointer_move","x":621,"y":295},{"frame":1018,"type":"pointer_move","x":618,"y":280},{"frame":1019,"type":"pointer_move","x":615,"y":265},{"frame":1020,"type":"pointer_move","x":613,"y":250},{"frame":1022,"type":"pointer_up","x":613,"y":250},{"frame":1100,"type":"pointer_down","x":90,"y":152},{"frame":1101,"type":"pointer_move","x":90,"y":174},{"frame":1102,"type":"pointer_move","x":90,"y":197},{"frame":1103,"type":"pointer_move","x":90,"y":219},{"frame":1104,"type":"pointer_move","x":90,"y":242},{"frame":1106,"type":"pointer_up","x":90,"y":242},{"frame":1502,"type":"click","target":"FireButton"}]\n' >"$script"
shot car_thrown_burning 2 1545 --input "$script"
echo "screenshots written to $out"
