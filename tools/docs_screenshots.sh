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

window_shot() {  # window_shot NAME FRAMES WxH [extra options...]: from a fresh start, no level
  local name=$1 frames=$2 size=$3
  shift 3
  rm -rf "$data"/*
  "$game" --frames "$frames" --seed 1 --window "$size" --data-dir "$data" --screenshot "$out/$name.png" "$@" >/dev/null
}

# The main menu once the first day's bonus popup has been closed, and the settings page
# opened from it, at a wide, a 16:10, a 4:3 and a narrow window.
for shape in 1280x720:16x9 1280x800:16x10 1024x768:4x3 720x1000:narrow; do
  printf '[{"frame": 300, "type": "click", "target": "btn_DailyBonusClose"}]\n' >"$script"
  window_shot "menu_main_${shape#*:}" 400 "${shape%%:*}" --input "$script"
  printf '[{"frame": 300, "type": "click", "target": "btn_DailyBonusClose"}, {"frame": 360, "type": "click", "target": "btn_Settings"}]\n' >"$script"
  window_shot "menu_settings_${shape#*:}" 480 "${shape%%:*}" --input "$script"
  printf '[{"frame": 300, "type": "click", "target": "btn_DailyBonusClose"}, {"frame": 360, "type": "click", "target": "btn_Settings"}, {"frame": 480, "type": "click", "target": "btn_Controls"}]\n' >"$script"
  window_shot "menu_controls_${shape#*:}" 540 "${shape%%:*}" --input "$script"
done
# The menu driven by the keyboard: the focus ring on the settings page's first option.
printf '[{"frame": 300, "type": "click", "target": "btn_DailyBonusClose"}, {"frame": 360, "type": "click", "target": "btn_Settings"}, {"frame": 480, "type": "key_down", "key": "up"}, {"frame": 481, "type": "key_up", "key": "up"}, {"frame": 490, "type": "key_down", "key": "up"}, {"frame": 491, "type": "key_up", "key": "up"}]\n' >"$script"
window_shot menu_settings_focus 520 1280x720 --input "$script"

# The mission popup: free bullets claimed (the house video skipped), then the help
# picture for 4 s, then the mission.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}, {"frame": 760, "type": "click", "target": "btn_AdSkip"}]\n' >"$script"
shot level1_mission 1 1060 --input "$script"
# The intel card beside the mission popup: each target's portrait and its facts, for the
# one target of level 1 and the four of level 25.
shot intel_card_level01 1 1060 --input "$script"
shot intel_card_level25 25 1000 --input "$script"
# The house video that comes with the free bullets, half-way through.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}]\n' >"$script"
shot house_ad_rewarded 1 850 --input "$script"
# The bot playing (it declines the free bullets, which cost a video): the open view,
# then the scope on the target, then the result.
shot level1_play 1 850 --autoplay
shot level1_scope 1 990 --autoplay
shot level1_bullet_camera 1 1150 --autoplay
# The follow camera watching the kill: the fall and the blood on the ground.
shot level1_kill 1 1300 --autoplay
shot level1_complete 1 1700 --autoplay
# One level of each city under its own light: the old town at night, the canal at dusk, the
# station at dusk, the fountain in the evening.
shot level11_city01 11 1100 --autoplay
shot level17_city03 17 1100 --autoplay
shot level15_city04 15 900 --autoplay
shot level16_city02 16 900 --autoplay
# The play screen, the scope and the result at the other window shapes a player may use.
for shape in 960x720:4x3 1680x720:21x9 600x680:600x680 720x1280:portrait; do
  size=${shape%%:*} tag=${shape#*:}
  shot "level1_play_$tag" 1 850 --autoplay --window "$size"
  shot "level1_scope_$tag" 1 990 --autoplay --window "$size"
  shot "level1_complete_$tag" 1 1750 --autoplay --window "$size"
done
# A target that gets away: the fail page after the countdown.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}, {"frame": 760, "type": "click", "target": "btn_AdSkip"}, {"frame": 1000, "type": "click", "target": "MissionStart"}]\n' >"$script"
shot level3_fail 3 5400 --input "$script"
# Retry on the fail page: the house interstitial over the menu.
printf '[{"frame": 700, "type": "click", "target": "ClaimBullets"}, {"frame": 760, "type": "click", "target": "btn_AdSkip"}, {"frame": 1000, "type": "click", "target": "MissionStart"}, {"frame": 5400, "type": "click", "target": "LFRetry"}]\n' >"$script"
shot house_ad_interstitial 3 5520 --input "$script"
# Traffic on the street below the second level's vantage point: the view tilted down.
printf '[{"frame":700,"type":"click","target":"ClaimBullets"},{"frame":760,"type":"click","target":"btn_AdSkip"},{"frame":1040,"type":"click","target":"MissionStart"},{"frame":1050,"type":"pointer_down","x":640,"y":400},{"frame":1051,"type":"pointer_move","x":640,"y":385},{"frame":1052,"type":"pointer_move","x":640,"y":370},{"frame":1053,"type":"pointer_move","x":640,"y":355},{"frame":1054,"type":"pointer_move","x":640,"y":340},{"frame":1055,"type":"pointer_move","x":640,"y":325},{"frame":1056,"type":"pointer_move","x":640,"y":310},{"frame":1057,"type":"pointer_move","x":640,"y":295},{"frame":1058,"type":"pointer_move","x":640,"y":280},{"frame":1059,"type":"pointer_move","x":640,"y":265},{"frame":1060,"type":"pointer_move","x":640,"y":250},{"frame":1062,"type":"pointer_up","x":640,"y":250}]\n' >"$script"
shot traffic_vantage 2 1540 --input "$script"
# The getaway sedan of level 19 shot by the bot: thrown up, burning, seen from the bullet.
shot car_thrown_burning 19 1500 --autoplay

# The menu's rifle and level pages, from a save of a player some way in.
menu_shot() {  # menu_shot NAME FRAMES SAVE CLICKS (save as "i:KEY=NUMBER s:KEY=TEXT ...", clicks as "FRAME:ELEMENT ...")
  local name=$1 frames=$2 entries=$3 clicks=$4
  rm -rf "$data"/*
  python3 - "$data/save.prefs" "$entries" <<'PY'
import sys, zlib
path, entries = sys.argv[1], sys.argv[2].split()
lines = []
for entry in sorted(entries, key=lambda e: e[2:].split("=", 1)[0]):
    key, value = entry[2:].split("=", 1)
    lines.append(entry[0] + " " + key + " " + value + "\n")
body = "".join(lines).encode()
with open(path, "wb") as f:
    f.write(b"vantage-prefs 1 %d %08x\n" % (len(body), zlib.crc32(body)) + body)
PY
  local events=""
  for c in $clicks; do events+="${events:+, }{\"frame\": ${c%%:*}, \"type\": \"click\", \"target\": \"${c#*:}\"}"; done
  printf '[%s]\n' "$events" >"$script"
  "$game" --frames "$frames" --seed 1 --data-dir "$data" --input "$script" --screenshot "$out/$name.png" >/dev/null
}
player="i:ZR_TotalCoins=24350 s:ZR_GunUnlocked=11100000000000000000 i:ZR_GunSelected=2 i:ZR_UnlockedLevel=6"
# The day's bonus opens over the menu first: claimed, then on to the pages.
menu_shot rifle_owned 700 "$player" "500:btn_Claim 620:btn_Play"
menu_shot rifle_unowned 740 "$player" "500:btn_Claim 620:btn_Play 690:obj_Next 700:obj_Next"
menu_shot level_select 820 "$player" "500:btn_Claim 620:btn_Play 700:btn_Play"
# The daily bonus over the main menu of a fresh save, opened by itself after the menu appears.
rm -rf "$data"/*
"$game" --frames 600 --seed 1 --data-dir "$data" --screenshot "$out/menu_daily_bonus.png" >/dev/null
# Claimed: the popup gone, the coins counted and the toast that says so.
printf '[{"frame": 500, "type": "click", "target": "btn_Claim"}]\n' >"$script"
rm -rf "$data"/*
"$game" --frames 560 --seed 1 --data-dir "$data" --input "$script" --screenshot "$out/menu_daily_bonus_claimed.png" >/dev/null
# After the daily bonus: a toast over the main menu (no rating page is listed in this
# build), and the free-coins video.
menu_shot platform_toast 760 "" "500:btn_Claim 700:obj_Menu/btn_Rate"
menu_shot house_ad_coin_video 880 "" "500:btn_Claim 700:obj_Menu/btn_FreeCoins"
echo "screenshots written to $out"
