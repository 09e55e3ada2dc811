#!/usr/bin/env bash
# Builds Glideon with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# unit, loopback integration, and the black-box tests of the real executable. Also cross-builds
# the Windows executables (MinGW-w64), the desktop app included, whose tests ctest runs under
# Wine. Last, builds the libFuzzer targets (clang) and runs each one for a few seconds from its
# seeds.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# Qt for the Windows desktop app, cross-built once per machine (see the README's Windows part).
bash scripts/build-qt-mingw.sh
cmake --preset mingw -DGLIDEON_BUILD_GUI=ON
cmake --build --preset mingw
cmake --preset sanitize -DGLIDEON_WINDOWS_BUILD_DIR="${PWD}/build/mingw"
cmake --build --preset sanitize
ctest --preset sanitize "$@"
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz
