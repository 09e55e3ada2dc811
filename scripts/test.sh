#!/usr/bin/env bash
# Builds Glideon with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# unit, loopback integration, and the black-box tests of the real executable.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset sanitize
cmake --build --preset sanitize
ctest --preset sanitize "$@"
