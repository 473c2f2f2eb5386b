#!/usr/bin/env bash
# Installs the built game under a scratch prefix and checks it as a desktop would see it:
# the .desktop entry and the AppStream metainfo validate, the icon is where the entry
# names it, and the installed program finds its own assets from any working folder.
#
#   tools/check_desktop_install.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: check_desktop_install.sh BUILD_DIR}
id=io.github.vantagesniper.Vantage
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "check: $tool is missing; run tools/setup.sh" >&2; exit 1; }
done
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "check: $*" >&2; exit 1; }
[ -x "$prefix/bin/vantage" ] || fail "bin/vantage was not installed"
[ -f "$prefix/share/vantage/assets/scenes/scene_list.json" ] || fail "the assets were not installed"
[ -f "$prefix/share/icons/hicolor/scalable/apps/$id.svg" ] || fail "the icon was not installed"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the .desktop entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "the AppStream metainfo does not validate"
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the entry names another icon"

# From a folder with no assets, the installed program must start on the installed
# assets and reach the menu.
cd "$prefix"
out=$("$prefix/bin/vantage" --headless --frames 400 --dump-state --verbose --data-dir "$prefix/data" 2>"$prefix/log") ||
  fail "the installed program did not run: $(tail -5 "$prefix/log")"
grep -q "^\[debug\] assets: $prefix/share/vantage/assets\$" "$prefix/log" ||
  fail "the installed program did not read the installed assets: $(grep 'assets:' "$prefix/log")"
case "$out" in
  *'"scene":"MenuScene"'*) ;;
  *) fail "the installed program did not reach the menu" ;;
esac
echo "check: the installed game validates and runs from $prefix"
