#!/usr/bin/env bash
# The Debian package: its control fields, then (as root with apt) an install with apt-get, a
# conversion of the installed sample plant from an unrelated folder, and a removal that leaves
# nothing of the package behind. A machine that already has the package is left as it is.
# Usage: package_test.sh <package file> <tools dir>
set -euo pipefail
deb="$(realpath "$1")"
tools="$2"
fail() { echo "package test: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = varnox ] || fail "package name $(field Package)"
[ -n "$(field Version)" ] || fail "no version"
[ "$(field Maintainer)" = "Varnox developers <dev@varnox.invalid>" ] || fail "maintainer $(field Maintainer)"
[ -n "$(field Description)" ] || fail "no description"
depends="$(field Depends)"
for lib in zlib1g libstdc++6 libc6; do
  case "$depends" in *"$lib"*) ;; *) fail "Depends lacks $lib: $depends" ;; esac
done
files="$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|')"
for f in /usr/bin/bimexport /usr/bin/sceneexport /usr/bin/vxbase-dump /usr/share/varnox/config/PipeModelLibrary.ini \
  /usr/share/doc/varnox/examples/sample-plant.xml; do
  printf '%s\n' "$files" | grep -qx "$f" || fail "$f is not in the package"
done

if [ "$(id -u)" != 0 ] || ! command -v apt-get >/dev/null; then
  echo "package test: fields checked; install skipped (needs root and apt-get)"
  exit 0
fi
if dpkg-query -W -f='${Status}' varnox 2>/dev/null | grep -q 'install ok installed'; then
  echo "package test: fields checked; install skipped (varnox is installed on this machine)"
  exit 0
fi
work="$(mktemp -d "${TMPDIR:-/tmp}/varnox-package.XXXXXX")"
trap 'rm -rf "$work"; DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq varnox >/dev/null 2>&1 || true' EXIT
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >/dev/null 2>&1 \
  || fail "apt-get install refuses the package"
cd "$work"
env -u CVN_IFC_PIPE_MODEL_LIBRARY -u CVN_IFC_DUCT_MODEL_LIBRARY XDG_CONFIG_HOME="$work/no-config" \
  CVN_IFC_TARGET_CAD=Tfas bimexport /usr/share/doc/varnox/examples/sample-plant.xml out.ifc \
  || fail "installed bimexport exit code $?"
grep -q "Pset_BE-Bridge_" out.ifc || fail "no BE-Bridge property set from the installed tables"
"$tools/ifc-check/ifc-check" out.ifc >/dev/null || fail "ifc-check refuses out.ifc"
sceneexport /usr/share/doc/varnox/examples/sample-plant out.fbx 1 1 0 0 0 0 0 >/dev/null || fail "installed sceneexport failed"
python3 "$tools/fbx-check/fbx-check" --strict out.fbx >/dev/null || fail "fbx-check refuses out.fbx"
DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq varnox >/dev/null 2>&1 || fail "apt-get remove failed"
left="$(printf '%s\n' "$files" | while read -r f; do [ -z "$f" ] || [ "$f" = / ] || [ -d "$f" ] || [ ! -e "$f" ] || echo "$f"; done)"
[ -z "$left" ] || fail "left after removal: $left"
for d in /usr/share/varnox /usr/share/doc/varnox; do [ ! -e "$d" ] || fail "$d left after removal"; done
echo "package test: passed"
