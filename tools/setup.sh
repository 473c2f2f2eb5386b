#!/usr/bin/env bash
# Installs the Debian 12 packages that Vantage builds, runs and tests with.
# Idempotent: quiet and quick when everything is already there. Works as root or
# through sudo.
set -euo pipefail

packages=(
  cmake g++ make pkg-config ninja-build
  libsdl2-dev libsdl2-ttf-dev libepoxy-dev libstb-dev fonts-dejavu-core
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 xvfb xauth
  libopenal-dev libbullet-dev librecast-dev nlohmann-json3-dev libglm-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  desktop-file-utils appstream
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "setup: these packages are missing and I am not root and have no sudo:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them as root with: apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
