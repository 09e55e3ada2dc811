#!/usr/bin/env bash
# Runs the phone client in Debian's Chromium (Playwright) against `glideon --headless` on a
# private Xvfb display. GLIDEON_BIN names the executable, X11_CLICK_RECORDER and
# X11_KEY_RECORDER the helpers that report clicks and key presses on that display. The tests
# run in a network namespace of their own with fresh XDG folders (support/run-isolated.sh), so
# port 8080 and the user's own Glideon are never in their way.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

for variable in GLIDEON_BIN X11_CLICK_RECORDER X11_KEY_RECORDER; do
  if [[ ! -x "${!variable:-}" ]]; then
    echo "run-browser-tests.sh: ${variable} must name an executable file" >&2
    exit 2
  fi
  export "${variable}=$(cd "$(dirname "${!variable}")" && pwd)/$(basename "${!variable}")"
done

bash "${here}/install-node-modules.sh"
cd "${here}"
exec bash "${here}/../support/run-isolated.sh" node --test --test-concurrency=1 browser.test.mjs keyboard_typing.test.mjs \
  media.browser.test.mjs scroll_browser.test.mjs sleep_browser.test.mjs phone_sizes.test.mjs \
  secure_browser.test.mjs
