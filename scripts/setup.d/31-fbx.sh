#!/usr/bin/env bash
# Debian packages of the FBX stand-in's tests (JSON reader for fbx-summary output); installs only what is missing.
set -euo pipefail
need=(nlohmann-json3-dev)
missing=()
for p in "${need[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
