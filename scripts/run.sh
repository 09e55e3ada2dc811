#!/usr/bin/env bash
# Builds Glideon (release) and starts it: the desktop window where a display exists (end it
# from the tray icon's "退出"); without a display it runs headless and prints the connection
# URL and a QR code, and Ctrl+C ends it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release
cmake --build --preset release
exec ./build/release/src/app/glideon "$@"
