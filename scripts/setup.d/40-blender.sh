#!/usr/bin/env bash
# Blender, the second independent reader of binary FBX files (about 640 MB from Debian,
# under a minute here); the FBX tests skip their Blender check when it is missing.
# Set VARNOX_NO_BLENDER=1 to leave it out.
set -euo pipefail
[ "${VARNOX_NO_BLENDER:-0}" = 1 ] && exit 0
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tools="${VARNOX_SHARED_DIR:-$root/../shared}/tools"
sh "$tools/fbx-check/install.sh" --with-blender >/dev/null
