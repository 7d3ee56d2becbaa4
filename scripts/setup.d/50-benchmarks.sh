#!/usr/bin/env bash
# libpcl-dev: PCL's octree, the anchor the point-cloud benchmark (bench/pointcloud) times our octree
# build against. The tests do not need it; without it the benchmark builds and says it has no anchor.
# Set VARNOX_NO_PCL=1 to leave it out (it brings about 300 packages).
set -euo pipefail
[ "${VARNOX_NO_PCL:-0}" = 1 ] && exit 0
if [ "$(dpkg-query -W -f='${Status}' libpcl-dev 2>/dev/null || true)" != "install ok installed" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends libpcl-dev >/dev/null
fi
