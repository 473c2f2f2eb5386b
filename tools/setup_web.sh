#!/usr/bin/env bash
# Sets up the WebAssembly build: Debian's emscripten, node and chromium, and the libraries
# the game links (Bullet, SDL2, FreeType, SDL2_ttf, Detour/DetourCrowd, GoogleTest) built
# with emcc from Debian's own source packages into a cache folder.
#
# Idempotent: each library is built once and marked done; a second run only checks.
# Nothing is fetched from anywhere but the Debian archive the machine already uses, and
# the machine's apt sources stay as they were: the source indexes live in the cache
# folder. Needs root or sudo only to install the three packages.
#
#   tools/setup_web.sh            # then: cmake --preset web && cmake --build --preset web
#
# The cache folder is $VANTAGE_WEB_DEPS, by default ${XDG_CACHE_HOME:-~/.cache}/vantage/web.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cache="${VANTAGE_WEB_DEPS:-${XDG_CACHE_HOME:-$HOME/.cache}/vantage/web}"
prefix="$cache/prefix"
jobs="$(nproc 2>/dev/null || echo 2)"
mkdir -p "$cache/src" "$cache/build" "$prefix"

say() { echo "setup_web: $*"; }

# --- Debian packages -----------------------------------------------------------------
packages=(emscripten chromium dpkg-dev xz-utils)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then as_root=()
  elif command -v sudo >/dev/null 2>&1; then as_root=(sudo)
  else
    echo "setup_web: missing ${missing[*]}, and I am neither root nor have sudo." >&2
    echo "Install them as root with: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# --- source packages -----------------------------------------------------------------
# Each upstream tarball with the hash it must have. Detour comes from the unstable suite:
# bookworm's source files for it are not served.
declare -A suite=(
  [bullet]=bookworm [libsdl2]=bookworm [libsdl2-ttf]=bookworm [freetype]=bookworm
  [recastnavigation]=sid
)
declare -A tarball=(
  [bullet]=bullet_3.24+dfsg.orig.tar.xz
  [libsdl2]=libsdl2_2.26.5+dfsg.orig.tar.gz
  [libsdl2-ttf]=libsdl2-ttf_2.20.1+dfsg.orig.tar.xz
  [freetype]=freetype_2.12.1+dfsg.orig.tar.xz
  [recastnavigation]=recastnavigation_1.6.0+dfsg.orig.tar.gz
)
declare -A sha256=(
  [bullet]=43c1edae2024ba18bb5d7bfd3bb2394b066a79151a29789504a2d8efcdc333d7
  [libsdl2]=b3f2c822151804125d08db94c65852f711c2e5df2145a59da120748dc32eb9c3
  [libsdl2-ttf]=89a5712f569ef3444b3388561eaa3cfa2ddfe2551c3146efac774a88c2e2e8af
  [freetype]=7dedb6b9adf331559daea614a83b8de42a753e685ec8e1c4bdb4529eb880b0d1
  [recastnavigation]=d2f4a25e6e21d72f0cea4dd45152c790ffb312d7675582126602242102bdfec7
)

# The archive address the machine already uses for its binary packages.
mirror="$(grep -rhoE '^URIs: *https?://[^ ]+' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -1 | sed 's/^URIs: *//')"
[ -n "$mirror" ] || mirror="$(grep -hoE '^deb +(\[[^]]*\] +)?https?://[^ ]+' /etc/apt/sources.list 2>/dev/null | head -1 | awk '{print $NF}')"
[ -n "$mirror" ] || { echo "setup_web: cannot tell which Debian archive this machine uses" >&2; exit 1; }

apt_private() {  # suite, then apt-get arguments
  local s="$1"; shift
  local dir="$cache/apt/$s"
  mkdir -p "$dir/lists/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $s main" >"$dir/sources.list"
  apt-get -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$cache/apt/cache" "$@"
}

fetch() {  # package
  local p="$1" file="$cache/src/${tarball[$1]}"
  if [ -f "$file" ] && echo "${sha256[$p]}  $file" | sha256sum -c --quiet 2>/dev/null; then return 0; fi
  say "fetching the source of $p from ${suite[$p]}"
  mkdir -p "$cache/apt/cache/archives/partial"
  [ -f "$cache/apt/${suite[$p]}.updated" ] || { apt_private "${suite[$p]}" update -qq && touch "$cache/apt/${suite[$p]}.updated"; }
  # apt checks every file against the signed index; a missing .dsc alone is not fatal.
  (cd "$cache/src" && apt_private "${suite[$p]}" source --download-only -qq "$p" >/dev/null 2>&1) || true
  [ -f "$file" ] || { echo "setup_web: the archive did not serve $(basename "$file")" >&2; exit 1; }
  echo "${sha256[$p]}  $file" | sha256sum -c --quiet || {
    echo "setup_web: $(basename "$file") does not have the expected sha256; not using it" >&2; exit 1; }
}

unpack() {  # package -> prints the source folder
  local p="$1" dir="$cache/build/$1-src"
  if [ ! -d "$dir" ]; then
    mkdir -p "$dir"
    tar -xf "$cache/src/${tarball[$p]}" -C "$dir" --strip-components=1
  fi
  echo "$dir"
}

build_cmake() {  # name, source folder, cmake options...
  local name="$1" src="$2"; shift 2
  local stamp="$prefix/.done-$name"
  [ -f "$stamp" ] && return 0
  say "building $name"
  rm -rf "$cache/build/$name"
  emcmake cmake -S "$src" -B "$cache/build/$name" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$cache/build/$name.log" 2>&1 ||
    { echo "setup_web: configuring $name failed; see $cache/build/$name.log" >&2; exit 1; }
  cmake --build "$cache/build/$name" -j"$jobs" >>"$cache/build/$name.log" 2>&1 &&
    cmake --install "$cache/build/$name" >>"$cache/build/$name.log" 2>&1 ||
    { echo "setup_web: building $name failed; see $cache/build/$name.log" >&2; exit 1; }
  touch "$stamp"
}

for p in "${!tarball[@]}"; do fetch "$p"; done

build_cmake bullet "$(unpack bullet)" \
  -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF \
  -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DINSTALL_LIBS=ON -DUSE_GRAPHICAL_BENCHMARK=OFF
build_cmake sdl2 "$(unpack libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF
build_cmake freetype "$(unpack freetype)" -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON \
  -DFT_DISABLE_PNG=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_ZLIB=ON
build_cmake sdl2_ttf "$(unpack libsdl2-ttf)" -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=OFF \
  -DSDL2TTF_SAMPLES=OFF -DSDL2TTF_INSTALL=ON
build_cmake recast "$(unpack recastnavigation)" -DRECASTNAVIGATION_DEMO=OFF \
  -DRECASTNAVIGATION_TESTS=OFF -DRECASTNAVIGATION_EXAMPLES=OFF
build_cmake googletest /usr/src/googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON

# Header-only libraries come from the machine's own Debian packages (tools/setup.sh).
if [ ! -f "$prefix/.done-headers" ]; then
  mkdir -p "$prefix/include"
  for h in /usr/include/nlohmann /usr/include/glm /usr/include/stb; do
    [ -d "$h" ] || { echo "setup_web: $h is missing: run tools/setup.sh first" >&2; exit 1; }
    cp -r "$h" "$prefix/include/"
  done
  touch "$prefix/.done-headers"
fi

say "ready: $prefix"
