#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time, starting from its committed seeds.
#   run-fuzzer.sh FUZZER SEED_DIR WORK_DIR SECONDS [libFuzzer options...]
# New inputs go to WORK_DIR/corpus (emptied first, so the committed seeds never change) and a
# crashing input to WORK_DIR/artifacts/. Exits non-zero when the target found a fault.
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 seconds=$4
shift 4

rm -rf "${work}/corpus"
mkdir -p "${work}/corpus" "${work}/artifacts"
exec "${fuzzer}" -max_total_time="${seconds}" -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="${work}/artifacts/" "$@" "${work}/corpus" "${seeds}"
