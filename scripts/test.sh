#!/usr/bin/env bash
# Builds Glideon with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# unit, loopback integration, and the black-box tests of the real executable. Then builds the
# tests where threads meet (the core loop's and the test's or Qt's) with ThreadSanitizer and
# runs them, and the libFuzzer targets (clang), each run for a few seconds from its seeds.
# Last, cross-builds the Windows release (MinGW-w64), the desktop app included, and runs its
# tests under Wine, its packages (installer and zip) included. Arguments go to the first (main)
# ctest run of the sanitize build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Qt for the Windows desktop app, cross-built once per machine (see the README's Windows part).
# Where the cache does not hold it yet, it builds in the background at the lowest priority
# while the Linux builds and tests run, and takes the CPU time that they leave idle.
mkdir -p build
qt_log="${PWD}/build/qt-mingw.log"
setsid bash scripts/build-qt-mingw.sh >"${qt_log}" 2>&1 &
qt_build=$!
# Nothing of it outlives this script (an interrupted build resumes where it stopped).
trap 'kill -- "-${qt_build}" 2>/dev/null || true' EXIT

cmake --preset sanitize -DGLIDEON_WINDOWS_BUILD_DIR=
cmake --build --preset sanitize
ctest --preset sanitize "$@"
cmake --preset tsan
cmake --build --preset tsan
ctest --preset tsan
cmake --preset fuzz
cmake --build --preset fuzz
ctest --preset fuzz

if ! wait "${qt_build}"; then
  echo "test.sh: the cross build of Qt failed (${qt_log}):" >&2
  tail -n 40 "${qt_log}" >&2
  exit 1
fi
tail -n 2 "${qt_log}"
# The Windows release (what is shipped) is the one Windows build, and its tests run under Wine.
cmake --preset mingw-release -DGLIDEON_BUILD_GUI=ON
cmake --build --preset mingw-release
# The native build registers the Windows build's tests, which run under Wine.
cmake --preset sanitize -DGLIDEON_WINDOWS_BUILD_DIR="${PWD}/build/mingw-release"
ctest --preset sanitize -R '^windows_'
