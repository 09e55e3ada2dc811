#!/usr/bin/env bash
# Runs the Windows build's tests under Wine inside a private Xvfb display, with a WINEPREFIX
# of its own in the build tree and no window or prompt.
#   run-under-wine.sh BUILD_DIR tests [GTEST ARGS]  the Windows test executable (GoogleTest)
#   run-under-wine.sh BUILD_DIR headless  glideon.exe --headless driven by a Linux client
#                                         (binds TCP port 8080)
#   run-under-wine.sh BUILD_DIR desktop   glideon.exe's window, looked at and clicked with X
#                                         clients (binds TCP port 8080); with
#                                         GLIDEON_WINDOWS_SCREENSHOT=FILE.png it saves the
#                                         connection page there
#   run-under-wine.sh BUILD_DIR release   the packages of a mingw-release build: installer,
#                                         installed program, uninstaller, zip (binds TCP port
#                                         8080; a fresh Wine prefix each run)
set -euo pipefail

build="$(cd "${1:?build folder of the mingw preset}" && pwd)"
mode="${2:?tests, headless, desktop or release}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

wine="$(command -v wine64 || true)"
if [[ -z "${wine}" && -x /usr/lib/wine/wine64 ]]; then
  wine=/usr/lib/wine/wine64
fi
if [[ -z "${wine}" ]]; then
  echo "run-under-wine.sh: no wine64 loader found (Debian package wine64)" >&2
  exit 2
fi
wineserver="$(dirname "$(readlink -f "${wine}")")/wineserver"
[[ -x "${wineserver}" ]] || wineserver="$(command -v wineserver)"

export WINEPREFIX="${build}/wineprefix"
export WINEDEBUG=-all
# No Mono or Gecko installer prompts, no crash dialog.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
if [[ "${mode}" == release ]]; then
  # A prefix of its own (made afresh below), and no menu entries on the host for the
  # Start-menu shortcuts the installer makes. Only here: without the menu builder, the desktop
  # test's first cursor read in a prefix stays at (0,0).
  WINEPREFIX="${build}/wineprefix-release"
  WINEDLLOVERRIDES+=";winemenubuilder.exe=d"
fi
export LC_ALL=C.UTF-8
# Wine's menu builder writes host menu entries for the prefix's shortcuts under the XDG folders:
# those of the build, not the user's. The prefix links its user folders (Desktop, Documents)
# to the home it was made in: a home of the build too, which outlives each run (the tests' own
# is removed after every run, and a prefix whose links lead nowhere reads the cursor as (0,0)).
export XDG_CONFIG_HOME="${build}/wine-xdg/config" XDG_DATA_HOME="${build}/wine-xdg/data"
export HOME="${build}/wine-xdg/home"
mkdir -p "${XDG_CONFIG_HOME}" "${XDG_DATA_HOME}" "${HOME}"

# Apart from this machine's own Glideon and other test runs (port 8080, XDG folders), with
# the Node packages installed first: npm cannot reach the registry from in there.
if [[ "${GLIDEON_ISOLATED:-}" != 1 ]]; then
  bash "${here}/../e2e/install-node-modules.sh"
  exec bash "${here}/../support/run-isolated.sh" bash "$0" "$@"
fi

if [[ "${GLIDEON_IN_XVFB:-}" != 1 ]]; then
  export GLIDEON_IN_XVFB=1
  # One Wine prefix per build; the two modes may be started together.
  exec flock "${build}/wineprefix.lock" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" "$@"
fi

# Whatever happens, leave no Wine process of this prefix behind.
trap '"${wineserver}" -k >/dev/null 2>&1 || true' EXIT

if [[ "${mode}" == release ]]; then
  rm -rf "${WINEPREFIX}"
fi
if [[ ! -f "${WINEPREFIX}/system.reg" ]]; then
  echo "Creating the Wine prefix ${WINEPREFIX} ..."
  "${wine}" wineboot -i >/dev/null 2>&1
  "${wineserver}" -w
fi

case "${mode}" in
  tests)
    # The host's own IPv4 addresses, loopback and link-local left out, for the listing test.
    host_ipv4="$(hostname -I 2>/dev/null | tr ' ' '\n' | grep -E '^[0-9.]+$' |
      grep -vE '^(127\.|169\.254\.)' | tr '\n' ' ' || true)"
    export GLIDEON_HOST_IPV4="${host_ipv4}"
    # Run from a folder whose path has a blank, so the quoted Run value is started for real;
    # the stand-in powershell.exe goes along, since it is looked for beside the program.
    spaced="${build}/tests/windows/folder with blank"
    mkdir -p "${spaced}"
    cp "${build}/tests/windows/glideon_windows_tests.exe" "${build}/tests/windows/powershell.exe" \
      "${spaced}/"
    cd "${spaced}"
    status=0
    GLIDEON_TEST_FOLDER_HAS_BLANK=1 "${wine}" ./glideon_windows_tests.exe --gtest_color=no \
      "${@:3}" || status=$?
    "${wineserver}" -w
    exit "${status}"
    ;;
  headless)
    export GLIDEON_WINE="${wine}"
    export GLIDEON_WINDOWS_BIN="${build}/src/app/glideon.exe"
    export GLIDEON_CURSOR_PROBE="${build}/tests/windows/glideon_cursor_probe.exe"
    bash "${here}/../e2e/run-node-tests.sh" windows_headless.test.mjs
    ;;
  desktop)
    # The deployment folder, made by the install step as for a release (a blank in its path, as
    # in "C:\Program Files"); the test runs the program from there.
    deploy="${build}/deploy/Glideon for Windows"
    rm -rf "${build}/deploy"
    cmake --install "${build}" --prefix "${deploy}" >/dev/null
    export GLIDEON_WINE="${wine}"
    export GLIDEON_WINDOWS_BIN="${deploy}/glideon.exe"
    export GLIDEON_CURSOR_PROBE="${build}/tests/windows/glideon_cursor_probe.exe"
    bash "${here}/../e2e/run-node-tests.sh" windows_desktop.test.mjs
    ;;
  release)
    packages="${build}/packages"
    older="${build}/packages-older"
    GLIDEON_PACKAGE_DIR="${packages}" bash "${here}/../../scripts/package-windows.sh" "${build}"
    # The same program labelled as an older version, to upgrade from.
    GLIDEON_PACKAGE_DIR="${older}" GLIDEON_PACKAGE_VERSION=1.0.0 \
      bash "${here}/../../scripts/package-windows.sh" "${build}" >/dev/null
    version="$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "${build}/CMakeCache.txt")"
    export GLIDEON_WINE="${wine}"
    export GLIDEON_CURSOR_PROBE="${build}/tests/windows/glideon_cursor_probe.exe"
    export GLIDEON_WINDOWS_VERSION="${version}"
    export GLIDEON_WINDOWS_SETUP="${packages}/glideon-${version}-windows-x64-setup.exe"
    export GLIDEON_WINDOWS_ZIP="${packages}/glideon-${version}-windows-x64.zip"
    export GLIDEON_WINDOWS_OLDER_VERSION=1.0.0
    export GLIDEON_WINDOWS_OLDER_SETUP="${older}/glideon-1.0.0-windows-x64-setup.exe"
    bash "${here}/../e2e/run-node-tests.sh" windows_release.test.mjs
    ;;
  *)
    echo "run-under-wine.sh: unknown mode '${mode}' (tests, headless, desktop or release)" >&2
    exit 2
    ;;
esac
