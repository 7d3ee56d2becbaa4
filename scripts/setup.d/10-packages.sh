#!/usr/bin/env bash
# Debian packages the build and tests need; installs only what is missing, quietly.
set -euo pipefail
# nlohmann-json3-dev: the JSON reports of the IFC and FBX checkers that the tests read.
# dpkg-dev and file: the Debian package's Depends, worked out by CPack from the programs.
# clang-16, libclang-rt-16-dev (libFuzzer and the sanitizer runtimes), libomp-16-dev (OpenMP for
# clang): the coverage-guided fuzzing of scripts/test (clang 14 lacks std::source_location with
# libstdc++ 12).
# clang-format-14: the format check of scripts/check-format (the layout depends on the version).
need=(g++ cmake make pkg-config dpkg-dev file libgtest-dev libgmock-dev zlib1g-dev libpugixml-dev nlohmann-json3-dev libxml2-utils python3 nodejs npm
      clang-16 libclang-rt-16-dev libomp-16-dev clang-format-14)
missing=()
for p in "${need[@]}"; do
  [ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)" = "install ok installed" ] || missing+=("$p")
done
# nodejs from another source may bring its own npm
if command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/npm}")
fi
missing=($(printf '%s\n' "${missing[@]}" | grep -v '^$' || true))
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
