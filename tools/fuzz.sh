#!/usr/bin/env bash
# Builds the fuzz targets (clang's libFuzzer with AddressSanitizer and UBSan, the fuzz
# preset) and runs each one for a while, side by side.
#
#   tools/fuzz.sh                  every target for 60 seconds (what CI runs)
#   tools/fuzz.sh 3600 scene       one target for an hour
#
# Targets: save, scene, input_script. Each corpus grows in build/fuzz/corpus/<target>,
# seeded from the real assets and tests/fuzz/seeds. An input that breaks a target is left
# in build/fuzz/crashes/<target>/: fix the fault and add the input to
# tests/fuzz/regressions/<target>/, where the normal test suite replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(save scene input_script)

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed (tools/setup.sh installs it)" >&2
  exit 1
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${VANTAGE_JOBS:-$(nproc)}"

seeds_for() {
  case "$1" in
    scene) echo "assets/scenes assets/templates tests/fuzz/regressions/scene" ;;
    *) echo "tests/fuzz/seeds/$1 tests/fuzz/regressions/$1" ;;
  esac
}

pids=()
for t in "${targets[@]}"; do
  program=build/fuzz/tests/fuzz/fuzz_$t
  [ -x "$program" ] || { echo "fuzz: no target '$t' (save, scene, input_script)" >&2; exit 2; }
  corpus=build/fuzz/corpus/$t
  crashes=build/fuzz/crashes/$t
  mkdir -p "$corpus" "$crashes"
  # shellcheck disable=SC2046
  "$program" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "$corpus" $(seeds_for "$t") >"build/fuzz/$t.log" 2>&1 &
  pids+=("$!")
  echo "fuzz: $t for ${seconds}s (log build/fuzz/$t.log)"
done

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "fuzz: ${targets[$i]} ran clean: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "build/fuzz/${targets[$i]}.log" | grep -o '[0-9]*$') inputs"
  else
    failed=1
    echo "fuzz: ${targets[$i]} FAILED; the end of build/fuzz/${targets[$i]}.log:" >&2
    tail -n 40 "build/fuzz/${targets[$i]}.log" >&2
  fi
done
exit "$failed"
