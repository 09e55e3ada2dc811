#!/usr/bin/env bash
# Installs the Node packages of the tests (tests/e2e/package-lock.json) when they are missing
# or older than the lock file. Run before a test goes into its network namespace, where npm
# cannot reach the registry.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# npm records what it installed in node_modules/.package-lock.json.
installed="${here}/node_modules/.package-lock.json"
if [[ ! -f "${installed}" || "${here}/package-lock.json" -nt "${installed}" ]]; then
  npm ci --prefix "${here}" --no-audit --no-fund
fi
