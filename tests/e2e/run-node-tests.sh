#!/usr/bin/env bash
# Runs the Node tests: the phone page's modules and script, and the black-box tests of
# `glideon --headless`. GLIDEON_BIN names the executable under test. Other test files may be
# named as arguments (the Windows build's test is run that way, without GLIDEON_BIN). The tests
# run in a network namespace of their own with fresh XDG folders (support/run-isolated.sh).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [[ $# -eq 0 ]]; then
  if [[ -z "${GLIDEON_BIN:-}" ]]; then
    echo "run-node-tests.sh: GLIDEON_BIN is not set; point it at the glideon executable" >&2
    exit 2
  fi
  if [[ ! -x "${GLIDEON_BIN}" ]]; then
    echo "run-node-tests.sh: GLIDEON_BIN=${GLIDEON_BIN} is not an executable file" >&2
    exit 2
  fi
  GLIDEON_BIN="$(cd "$(dirname "${GLIDEON_BIN}")" && pwd)/$(basename "${GLIDEON_BIN}")"
  export GLIDEON_BIN
  set -- messages.test.mjs gestures.test.mjs scroll_gestures.test.mjs keyboard_text.test.mjs \
    connection.test.mjs reconnect_budget.test.mjs texts.test.mjs acceleration.test.mjs \
    secure_page.test.mjs \
    headless_blackbox.test.mjs sleep_headless.test.mjs
fi

bash "${here}/install-node-modules.sh"
cd "${here}"
exec bash "${here}/../support/run-isolated.sh" node --test "$@"
