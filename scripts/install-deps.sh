#!/usr/bin/env bash
# Installs the Debian 12 packages Glideon needs, for one purpose:
#
#   install-deps.sh run    to build the app and run it (scripts/run.sh)
#   install-deps.sh test   that, and what the tests, the sanitizer and fuzz builds, the
#                          benchmarks and the Windows cross build need (scripts/test.sh);
#                          the default
#
# Idempotent: refreshes the package lists once, then installs only what is missing (with sudo
# when not run as root).
set -euo pipefail
# shellcheck source=scripts/lib/stages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/stages.sh"

# Building and running the app: the compiler and build tools, the libraries it links (sd-bus of
# libsystemd talks to the desktop portal on Wayland), Qt's Wayland plugin for the window there,
# the fonts its Chinese UI is drawn with, and pactl, which it calls at run time for the volume
# (systemctl, which it calls to suspend, comes with Debian itself).
run_packages=(
  build-essential cmake ninja-build pkg-config
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libqrcodegencpp-dev
  libx11-dev libxtst-dev libevdev-dev libxkbcommon-dev
  libsystemd-dev
  libssl-dev
  qt6-base-dev qt6-wayland libxcb1-dev fonts-noto-cjk
  pulseaudio-utils
)

# Only for the tests, fuzzing, benchmarks and the Windows release (cross build, Wine, packages).
test_packages=(
  git ccache
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libzbar-dev zbar-tools imagemagick
  curl xvfb xauth x11-xkb-utils x11-utils xdotool iproute2 strace
  chromium nodejs npm libnss3-tools
  pulseaudio
  dbus-daemon
  clang-15
  g++-mingw-w64-x86-64-posix wine wine64
  nsis mono-mcs
  # The Wayland round trip (tests/wayland): a headless GNOME session of mutter and the real
  # RemoteDesktop portal; gdbus and gsettings (libglib2.0-bin) and dconf drive it. About 65 MB
  # to download and 240 MB installed beside the packages above, most of it WebKit for zenity,
  # which mutter depends on.
  mutter xdg-desktop-portal xdg-desktop-portal-gnome
  libglib2.0-bin dconf-service dconf-gsettings-backend
)

purpose="${1:-test}"
case "${purpose}" in
  run)
    packages=("${run_packages[@]}")
    what="build and run"
    ;;
  test)
    packages=("${run_packages[@]}" "${test_packages[@]}")
    what="build, run and test"
    ;;
  *) stage_fail "unknown purpose '${purpose}' (run or test)" ;;
esac

stage "Checking the ${#packages[@]} Debian packages to ${what} Glideon"
missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "${package}" 2>/dev/null | grep -q 'install ok installed'; then
    case "${package}" in
      # nodejs/npm may come from outside Debian's archive on developer machines; a working
      # node and npm on the PATH is what counts.
      nodejs) command -v node >/dev/null 2>&1 || missing+=("${package}") ;;
      npm) command -v npm >/dev/null 2>&1 || missing+=("${package}") ;;
      *) missing+=("${package}") ;;
    esac
  fi
done

if [[ "${#missing[@]}" -eq 0 ]]; then
  echo "All packages to ${what} Glideon are installed." >&2
  exit 0
fi

sudo_cmd=()
if [[ "$(id -u)" -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

stage "Refreshing the package lists"
"${sudo_cmd[@]}" apt-get update
stage "Installing ${missing[*]}"
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" \
  apt-get install -y --no-install-recommends "${missing[@]}"
