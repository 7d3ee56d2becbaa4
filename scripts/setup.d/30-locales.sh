#!/usr/bin/env bash
# A decimal-comma locale for the kernel's locale-guard tests; generated only when missing, quietly.
set -euo pipefail
if locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  exit 0
fi
if ! command -v localedef >/dev/null 2>&1 || [ ! -d /usr/share/i18n/locales ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends locales >/dev/null
fi
localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1
