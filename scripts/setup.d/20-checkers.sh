#!/usr/bin/env bash
# The independent readers of our output: ifc-check (npm packages) and fbx-check (Debian packages).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tools="${VARNOX_SHARED_DIR:-$root/../shared}/tools"
[ -d "$tools/ifc-check" ] || { echo "setup: $tools/ifc-check not found (set VARNOX_SHARED_DIR)" >&2; exit 1; }
ifc_dir="${IFC_TOOLS:-$HOME/.cache/ifc-check}"
if ! IFC_TOOLS="$ifc_dir" "$tools/ifc-check/ifc-check" --check-tables >/dev/null 2>&1; then
  bash "$tools/ifc-check/install.sh" "$ifc_dir" >/dev/null
fi
# three.js too: the FBX tests read every file with its FBXLoader (fbx-check --with-three).
sh "$tools/fbx-check/install.sh" --with-three >/dev/null
