#!/usr/bin/env bash
# Installs the Debian 12 packages Glideon needs to build, run and test.
# Idempotent: refreshes the package lists once, then installs only what is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev
  libqrcodegencpp-dev
  libx11-dev libxtst-dev
  libssl-dev
  qt6-base-dev libxcb1-dev fonts-noto-cjk
  libzbar-dev zbar-tools imagemagick xdotool x11-utils
  libgtest-dev libgmock-dev libbenchmark-dev
  curl xvfb xauth x11-xkb-utils
  chromium xdotool iproute2
  pulseaudio pulseaudio-utils
  strace
  g++-mingw-w64-x86-64-posix wine wine64 googletest
  nsis mono-mcs
  nodejs npm
  clang libclang-rt-14-dev
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

# nodejs/npm may come from outside Debian's archive on developer machines; a working
# node and npm on the PATH is what counts.
filtered=()
for package in "${missing[@]}"; do
  case "$package" in
    nodejs) command -v node >/dev/null 2>&1 || filtered+=("$package") ;;
    npm) command -v npm >/dev/null 2>&1 || filtered+=("$package") ;;
    *) filtered+=("$package") ;;
  esac
done

if [ "${#filtered[@]}" -eq 0 ]; then
  echo "All build and test packages are installed."
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "Installing: ${filtered[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${filtered[@]}"
