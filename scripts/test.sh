#!/usr/bin/env bash
# Builds Glideon with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test:
# unit, loopback integration, and the black-box tests of the real executable. Then builds the
# tests where threads meet (the core loop's and the test's or Qt's) with ThreadSanitizer and
# runs them, and the libFuzzer targets (clang), each run for a few seconds from its seeds.
# Last, cross-builds the Windows release (MinGW-w64), the desktop app included, and runs its
# tests under Wine, its packages (installer and zip) included. Arguments go to the first (main)
# ctest run of the sanitize build.
set -euo pipefail
# shellcheck source=scripts/lib/stages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/stages.sh"
cd "$(dirname "$0")/.."

stage "Installing the packages to build, run and test Glideon"
bash scripts/install-deps.sh test

# OpenSSL and Qt for the Windows build, cross-built once per machine (see docs/windows.md).
# Where the cache does not hold them yet, they build in the background while the Linux builds
# and tests run: one after the other in one job (OpenSSL, the smaller, first), since both are
# needed before the Windows build starts. The job runs in a session of its own, which Linux's
# autogroup scheduling gives a fair share of the CPU beside the Linux builds (its `nice` counts
# only within that session); it fills the core that the serial test runs leave idle.
stage "Starting the cross builds of OpenSSL and Qt for Windows in the background" \
  "(build/openssl-mingw.log, build/qt-mingw.log)"
mkdir -p build
openssl_log="${PWD}/build/openssl-mingw.log"
qt_log="${PWD}/build/qt-mingw.log"
: >"${qt_log}"
# shellcheck disable=SC2016  # $1 and $2 are the inner shell's arguments
setsid bash -c 'bash scripts/build-openssl-mingw.sh >"$1" 2>&1 && bash scripts/build-qt-mingw.sh >"$2" 2>&1' \
  mingw-libraries "${openssl_log}" "${qt_log}" &
mingw_libraries=$!
# Nothing of it outlives this script (an interrupted build resumes where it stopped).
trap 'status=$?; kill -- "-${mingw_libraries}" 2>/dev/null || true; stage_finish "${status}"' EXIT

# Objects compiled by earlier runs on this machine are reused when the same source is compiled
# with the same flags (ccache, in its default folder for this user): a change recompiles what
# it touches. Paths count relative to the clone, so clones in other folders share them.
stage "Compiling through the compiler cache (ccache)"
export CCACHE_BASEDIR="${PWD}" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"

stage "Configuring the sanitize build (ASan + UBSan)"
cmake --preset sanitize -DGLIDEON_WINDOWS_BUILD_DIR=
stage "Building the sanitize build"
cmake --build --preset sanitize
stage "Running the tests of the sanitize build"
ctest --preset sanitize "$@"
stage "Configuring the ThreadSanitizer build"
cmake --preset tsan
stage "Building the ThreadSanitizer build"
cmake --build --preset tsan
stage "Running the ThreadSanitizer tests"
ctest --preset tsan
stage "Configuring the fuzz build (clang)"
cmake --preset fuzz
stage "Building the fuzz targets"
cmake --build --preset fuzz
stage "Running each fuzz target from its seeds"
ctest --preset fuzz

stage "Waiting for the cross builds of OpenSSL and Qt for Windows"
if ! wait "${mingw_libraries}"; then
  for log in "${openssl_log}" "${qt_log}"; do
    if [[ -s "${log}" ]]; then tail -n 40 "${log}" >&2; fi
  done
  stage_fail "the cross build of OpenSSL or Qt failed (above: the end of ${openssl_log}" \
    "and ${qt_log})"
fi
tail -n 2 "${openssl_log}" "${qt_log}"
# The Windows release (what is shipped) is the one Windows build, and its tests run under Wine.
stage "Configuring the Windows release build (mingw-release, with the desktop app)"
cmake --preset mingw-release -DGLIDEON_BUILD_GUI=ON
stage "Building the Windows release build"
cmake --build --preset mingw-release
# The native build registers the Windows build's tests, which run under Wine. Configuring it
# again only adds those tests: no compile command changes, so nothing is rebuilt (about 1.5 s).
stage "Registering the Windows tests in the sanitize build"
cmake --preset sanitize -DGLIDEON_WINDOWS_BUILD_DIR="${PWD}/build/mingw-release"
stage "Running the Windows tests under Wine"
ctest --preset sanitize -R '^windows_'
