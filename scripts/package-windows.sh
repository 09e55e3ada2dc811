#!/usr/bin/env bash
# Makes the Windows release packages from the mingw-release build:
#   build/packages/glideon-<version>-windows-x64.zip        the Glideon folder, runs as it is
#   build/packages/glideon-<version>-windows-x64-setup.exe  the per-user installer (NSIS)
# Without an argument it builds the release with the desktop app first (cross-building Qt
# once per machine); with a build folder of the mingw-release preset it packages that build.
# GLIDEON_PACKAGE_DIR changes the output folder; GLIDEON_PACKAGE_VERSION labels the packages
# with another version (the tests make an "older" installer of the same build with it).
set -euo pipefail
cd "$(dirname "$0")/.."
root="${PWD}"

build="${1:-}"
if [[ -z "${build}" ]]; then
  bash scripts/build-openssl-mingw.sh >/dev/null
  bash scripts/build-qt-mingw.sh >/dev/null
  cmake --preset mingw-release -DGLIDEON_BUILD_GUI=ON
  cmake --build --preset mingw-release --target glideon
  build="${root}/build/mingw-release"
fi
build="$(cd "${build}" && pwd)"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "${build}/CMakeCache.txt"; }
version="${GLIDEON_PACKAGE_VERSION:-$(cache_value CMAKE_PROJECT_VERSION)}"
[[ -n "${version}" ]] || { echo "package-windows.sh: ${build} is no configured build" >&2; exit 2; }
if [[ "$(cache_value CMAKE_BUILD_TYPE)" != Release ]]; then
  echo "package-windows.sh: ${build} is not a Release build (use the mingw-release preset)" >&2
  exit 2
fi

out="${GLIDEON_PACKAGE_DIR:-${root}/build/packages}"
stage="${out}/Glideon"
name="glideon-${version}-windows-x64"
rm -rf "${out}"
mkdir -p "${out}"
cmake --install "${build}" --prefix "${stage}" --strip >/dev/null

# The licences of what glideon.exe carries inside it, as Debian states them for the sources
# it was built from, and the texts of the licences they name.
licences="${stage}/licenses"
mkdir -p "${licences}"
package_version() { dpkg-query -W -f='${Version}' "$1"; }
copy_copyright() {  # Debian package, file name in licenses/
  cp "/usr/share/doc/$1/copyright" "${licences}/$2"
}
copy_copyright libqt6core6 Qt-6-qtbase.txt
copy_copyright libqrcodegencpp-dev qrcodegen.txt
copy_copyright libboost1.81-dev Boost.txt
copy_copyright mingw-w64-x86-64-dev MinGW-w64-runtime.txt
copy_copyright gcc-mingw-w64-base GCC-runtime-libstdc++.txt
cp /usr/share/common-licenses/LGPL-3 "${licences}/LGPL-3.0.txt"
cp /usr/share/common-licenses/GPL-3 "${licences}/GPL-3.0.txt"
# OpenSSL, in a build with https and wss: its version as the cross-built headers state it.
openssl_line=""
if [[ "$(cache_value GLIDEON_TLS)" == ON ]]; then
  copy_copyright libssl-dev OpenSSL.txt
  cp /usr/share/common-licenses/Apache-2.0 "${licences}/Apache-2.0.txt"
  openssl_version="$(sed -n 's/^# *define OPENSSL_VERSION_STR "\(.*\)"$/\1/p' \
    "$(cache_value OPENSSL_INCLUDE_DIR)/openssl/opensslv.h")"
  openssl_line="
  OpenSSL.txt                 OpenSSL ${openssl_version} (libssl, libcrypto), Apache-2.0
                              (Apache-2.0.txt)"
fi

# The Debian source that this build's Qt was cross-built from, as scripts/build-qt-mingw.sh
# records it beside that Qt: the host's qt6-base-dev may be of another revision.
qt_dir="$(cache_value Qt6_DIR)"
qt_source="${qt_dir%/lib/cmake/Qt6}/.source-version"
if [[ -z "${qt_dir}" || ! -f "${qt_source}" ]]; then
  echo "package-windows.sh: ${build} has no Qt cross-built by scripts/build-qt-mingw.sh" \
    "(no ${qt_source}): configure it with -DGLIDEON_BUILD_GUI=ON" >&2
  exit 2
fi
qt_version="$(<"${qt_source}")"
commit="$(git -C "${root}" rev-parse HEAD 2>/dev/null || echo unknown)"
contact="$(cache_value GLIDEON_CONTACT_EMAIL)"
source_offer="${GLIDEON_SOURCE_URL:-write to ${contact:-support@glideon.app}}"
boost_version="$(package_version libboost1.81-dev)"
sed 's/$/\r/' >"${stage}/NOTICE.txt" <<NOTICE
Glideon ${version} for Windows (x64)

glideon.exe is one self-contained program: Qt, the QR code encoder, Boost, OpenSSL and the
MinGW-w64 C and C++ run-time are linked into it. The folder licenses\ holds their licences, as Debian
states them for the sources this build used:

  Qt-6-qtbase.txt             Qt ${qt_version%%+*} (qtbase: Core, Gui, Widgets, the windows platform
                              plugin, with the zlib, libpng, PCRE2, HarfBuzz and
                              double-conversion it bundles), LGPL-3.0 (LGPL-3.0.txt, GPL-3.0.txt)
  qrcodegen.txt               QR Code generator library (MIT)
  Boost.txt                   Boost ${boost_version%%-*} (Boost Software License 1.0)${openssl_line}
  MinGW-w64-runtime.txt       MinGW-w64 run-time and winpthreads
  GCC-runtime-libstdc++.txt   libstdc++ and libgcc (GPL-3.0 with the GCC Runtime Library Exception)

Relinking against another Qt (LGPL-3.0, section 4)
Qt is linked statically. To use a modified Qt you need Glideon's source code and the recipe
of this Qt build, then build Glideon against your Qt:

  * Qt: Debian's source package qt6-base ${qt_version}
    (https://deb.debian.org/debian/pool/main/q/qt6-base/ or
    https://snapshot.debian.org/package/qt6-base/${qt_version}/), cross-built by
    scripts/build-qt-mingw.sh of Glideon's source, which lists every configure option.
  * Glideon ${version} (commit ${commit}): for its source code, ${source_offer}.

The build is: bash scripts/package-windows.sh, on Debian 12 (see docs/windows.md).
NOTICE

(cd "${out}" && cmake -E tar cf "${name}.zip" --format=zip Glideon)

makensis -V2 -INPUTCHARSET UTF8 \
  "-DVERSION=${version}" "-DSTAGE=${stage}" "-DOUTFILE=${out}/${name}-setup.exe" \
  "-DICON=${build}/src/app/windows/glideon.ico" \
  "-DPUBLISHER=$(cache_value GLIDEON_PUBLISHER)" "-DCOPYRIGHT=$(cache_value GLIDEON_COPYRIGHT)" \
  packaging/windows/glideon.nsi

ls -l "${out}/${name}.zip" "${out}/${name}-setup.exe"
