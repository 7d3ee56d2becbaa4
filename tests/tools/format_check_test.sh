#!/usr/bin/env bash
# scripts/check-format passes a checkout whose files follow their nearest format file and names
# every file that does not: a two-space file under the kernel's four-space layout is misformatted.
#   format_check_test.sh <source root>
set -euo pipefail
src="$1"
work="$(mktemp -d "${TMPDIR:-/tmp}/format-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"
git init -q .
cp "$src/.clang-format" .
mkdir -p qomall app
cp "$src/qomall/.clang-format" qomall/
printf 'int Twice(int i)\n{\n    return 2 * i;\n}\n' > qomall/kernel.cpp
printf 'int Twice(int i) { return 2 * i; }\n' > app/app.cpp
git add -A
git -c user.name=t -c user.email=t@t commit -qm formatted
"$src/scripts/check-format" "$work" || { echo "a formatted checkout was refused"; exit 1; }

fail() { echo "$1"; exit 1; }
expect_refused() { # expect_refused <file> <misformatted text>
  printf '%b' "$2" > "$1"
  git add -A
  set +e
  out="$("$src/scripts/check-format" "$work")"
  rc=$?
  set -e
  [ "$rc" = 1 ] || fail "check-format exited $rc for a misformatted $1"
  grep -q "$1" <<<"$out" || fail "check-format did not name $1: $out"
  git reset -q --hard
}
expect_refused app/app.cpp 'int  Twice(int i){return 2*i;}\n'
expect_refused qomall/kernel.cpp 'int Twice(int i) {\n  return 2 * i;\n}\n'
echo "format check: ok"
