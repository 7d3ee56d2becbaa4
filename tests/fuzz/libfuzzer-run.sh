#!/usr/bin/env bash
# Runs one libFuzzer program for a fixed number of inputs from a fresh corpus:
#   libfuzzer-run.sh <program> <runs> <seconds> <work folder> <seed file or folder>...
# <runs> (times FUZZ_RUNS_FACTOR, default 1) inputs with a fixed seed, so that a run does as much
# on a slow machine as on a fast one; <seconds> only stops a machine far slower than expected.
# The corpus (<work>/corpus) starts with copies of the seeds (and those the target makes itself);
# a crash, leak, timeout or out-of-memory leaves its input in <work>/artifacts and fails the run.
set -euo pipefail
program="$1"; runs="$(($2 * ${FUZZ_RUNS_FACTOR:-1}))"; seconds="$3"; work="$4"; shift 4
rm -rf "$work"
mkdir -p "$work/corpus" "$work/artifacts"
n=0
for seed in "$@"; do
  if [ -d "$seed" ]; then
    for f in "$seed"/*; do
      [ -f "$f" ] && cp "$f" "$work/corpus/seed-$n-$(basename "$f")" && n=$((n + 1))
    done
  else
    cp "$seed" "$work/corpus/seed-$n-$(basename "$seed")"
    n=$((n + 1))
  fi
done
# -timeout: one input running longer is a hang; -rss_limit_mb: one input taking more is unbounded
# allocation (a single allocation beyond it, too).
# stacks with function names and lines
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for s in llvm-symbolizer-16 llvm-symbolizer; do
    if command -v "$s" >/dev/null 2>&1; then export ASAN_SYMBOLIZER_PATH="$(command -v "$s")"; break; fi
  done
fi
status=0
# -seed with -runs: the same mutations in every run (FUZZ_RANDOM_SEED to choose another), so that a
# fault a run finds is found again by the next one on the same code, whatever the machine's speed
# (the paths an input takes may still differ a little between runs: the kernel orders some maps by
# address).
VARNOX_FUZZ_SEED_OUT="$work/corpus" "$program" -seed="${FUZZ_RANDOM_SEED:-1}" -runs="$runs" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2560 \
  -artifact_prefix="$work/artifacts/" -print_final_stats=1 "$work/corpus" >"$work/log" 2>&1 || status=$?
tail -n 40 "$work/log"
if [ "$status" -eq 0 ] && ! grep -q "^Done $runs runs" "$work/log"; then
  echo "note: stopped by the time bound of $seconds s before $runs inputs"
fi
if [ "$status" -ne 0 ]; then
  echo "libFuzzer found a fault (status $status); its input:" "$work"/artifacts/*
  exit 1
fi
