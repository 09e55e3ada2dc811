#!/usr/bin/env bash
# Builds Glideon (release) and starts it: the desktop window where a display exists (end it
# from the tray icon's "退出"); without a display it runs headless and prints the connection
# URL and a QR code, and Ctrl+C ends it. Installs only what building and running need; the
# tests' packages come with scripts/test.sh.
set -euo pipefail
# shellcheck source=scripts/lib/stages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/stages.sh"
cd "$(dirname "$0")/.."

stage "Installing the packages to build and run Glideon"
bash scripts/install-deps.sh run
stage "Configuring the release build"
cmake --preset release
stage "Building the release build"
cmake --build --preset release
stage "Starting build/release/src/app/glideon"
exec ./build/release/src/app/glideon "$@"
