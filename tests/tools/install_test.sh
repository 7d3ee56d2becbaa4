#!/usr/bin/env bash
# The installed programs work on their own: installs the build into a scratch prefix, then, from
# an unrelated folder and without the user's configuration, converts the installed sample plant
# with bimexport (target CAD Tfas: BE-Bridge sets from the installed model library) and with
# sceneexport, and checks both files with the independent readers. Also checks that nothing of
# the tests, benchmarks or headers is installed.
# Usage: install_test.sh <build dir> <tools dir>
set -euo pipefail
build="$1"
tools="$2"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/varnox-install.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
work="$scratch/work"
mkdir -p "$work"

cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "install test: $*" >&2; exit 1; }
expected="bin/bimexport
bin/sceneexport
bin/vxbase-dump
share/varnox/config/DuctModelLibrary.ini
share/varnox/config/PipeModelLibrary.ini"
actual="$(cd "$prefix" && find . -type f ! -path './share/doc/*' | sed 's|^\./||' | sort)"
[ "$actual" = "$expected" ] || fail "installed outside the docs: $actual"
doc="$prefix/share/doc/varnox"
for f in README.md architecture.md primitive-xml.xsd examples/sample-plant.xml examples/sample-plant/polygon.txt; do
  [ -f "$doc/$f" ] || fail "$doc/$f is missing"
done

# No user configuration, no library variables: the installed tables must be found.
cd "$work"
run() { env -u CVN_IFC_PIPE_MODEL_LIBRARY -u CVN_IFC_DUCT_MODEL_LIBRARY -u CVN_IFC_OUTPUT_LOG \
  XDG_CONFIG_HOME="$work/no-config" HOME="$work" "$@"; }
run CVN_IFC_TARGET_CAD=Tfas CVN_IFC_DEBUG_LEVEL=1 "$prefix/bin/bimexport" "$doc/examples/sample-plant.xml" out.ifc \
  || fail "bimexport exit code $?: $(cat out.ifc.log 2>/dev/null)"
grep -q "Pset_BE-Bridge_" out.ifc || fail "no BE-Bridge property set in out.ifc"
if grep -q "Cannot open Standard data file" out.ifc.log; then fail "model library not found: $(cat out.ifc.log)"; fi
"$tools/ifc-check/ifc-check" out.ifc >/dev/null || fail "ifc-check refuses out.ifc"

run "$prefix/bin/sceneexport" "$doc/examples/sample-plant" out.fbx 1 1 0 0 0 0 0 >/dev/null \
  || fail "sceneexport exit code $?"
python3 "$tools/fbx-check/fbx-check" --strict out.fbx >/dev/null || fail "fbx-check refuses out.fbx"
"$prefix/bin/vxbase-dump" "$doc/examples/sample-plant.xml" >/dev/null || fail "vxbase-dump failed"
echo "install test: passed ($prefix)"
