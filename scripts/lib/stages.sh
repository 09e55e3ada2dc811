# shellcheck shell=bash
# Sourced by the scripts in scripts/: each stage is announced on a line of its own, and the
# script stops at the first failing command with the stage it failed in.
#
#   stage "Building the sanitize tree"   announces a stage (on standard error, so that
#                                         standard output keeps a script's result)
#   stage_fail "what went wrong"          stops the script with that message
#
# A script that needs its own exit trap calls stage_finish from it:
#   trap 'status=$?; ...; stage_finish "${status}"' EXIT
set -euo pipefail

stage_script="$(basename "$0")"
stage_current=""

stage() {
  stage_current="$*"
  echo "==> ${stage_script}: $*" >&2
}

stage_fail() {
  echo "${stage_script}: $*" >&2
  exit 1
}

stage_finish() {
  local status="$1"
  if [[ "${status}" -ne 0 && -n "${stage_current}" ]]; then
    echo "${stage_script}: FAILED (exit code ${status}) at stage: ${stage_current}" >&2
  fi
  exit "${status}"
}

trap 'stage_finish $?' EXIT
