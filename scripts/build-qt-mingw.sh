#!/usr/bin/env bash
# Cross-builds the part of Qt that the desktop app uses (Core, Gui, Widgets, the windows platform
# plugin, the PNG and ICO image formats) for 64-bit Windows with the MinGW-w64 toolchain, from
# Debian's own qt6-base source package, as static libraries; beside it the QR code encoder
# (Debian's qr-code-generator source, the version of the host's libqrcodegencpp-dev).
#
# The result goes to a cache folder outside any build tree, named after the Qt version and a hash
# of the build options, so it is built once per machine:
#   ${GLIDEON_QT_MINGW_CACHE:-/var/cache/glideon}/qt-<version>-mingw-<hash>
# Idempotent: when that folder is complete the script only says so and prints its path.
# Otherwise it fetches the sources (adding a deb-src entry for Debian's archive if apt has none),
# configures with the host's Qt tools (moc, rcc, uic of the same version), builds at the lowest
# priority and installs. Each stage is announced on standard error; the first failure stops the
# script with apt's, CMake's or the compiler's own message above the stage it failed in.
#
#   build-qt-mingw.sh           build if needed; prints the install prefix on its last line
#   build-qt-mingw.sh --prefix  prints the install prefix without building
#   build-qt-mingw.sh --check   exits 0 when the build is in the cache, 1 otherwise
set -euo pipefail
# shellcheck source=scripts/lib/stages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/stages.sh"
# shellcheck source=scripts/lib/mingw-cache.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/mingw-cache.sh"

# The cross-built Qt must match the host Qt whose tools generate its code.
host_version="$(host_package_version qt6-base-dev "the host Qt")"
qt_version="${host_version%%+*}"
qr_version="$(host_package_version libqrcodegencpp-dev "the host QR encoder")"
host_cmake_dir="/usr/lib/$(gcc -dumpmachine)/cmake"

options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DQT_BUILD_EXAMPLES=OFF
  -DQT_BUILD_TESTS=OFF
  -DQT_BUILD_BENCHMARKS=OFF
  # Only Core, Gui and Widgets.
  -DFEATURE_sql=OFF
  -DFEATURE_network=OFF
  -DFEATURE_dbus=OFF
  -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF
  -DFEATURE_testlib=OFF
  -DFEATURE_concurrent=OFF
  -DFEATURE_opengl=OFF
  -DFEATURE_vulkan=OFF
  # isSoftwareGl() of the windows platform plugin uses OpenGL types.
  -DFEATURE_dynamicgl=OFF
  -DFEATURE_direct2d=OFF
  # Gui builds its DirectWrite font database only with Direct2D, yet the windows platform
  # plugin uses it whenever DirectWrite 3 is on; without it, the GDI font database.
  -DFEATURE_directwrite3=OFF
  # Debian's source leaves out the tablet headers (wintab.h).
  -DFEATURE_tabletevent=OFF
  -DFEATURE_icu=OFF
  -DFEATURE_zstd=OFF
  # The app sets the Fusion style, which is part of Widgets.
  -DFEATURE_style_windowsvista=OFF
  # PNG is built into Gui and ICO is a plugin; no other image format.
  -DFEATURE_jpeg=OFF
  -DFEATURE_gif=OFF
  # The third-party libraries bundled in the source, built with the same toolchain.
  -DFEATURE_system_zlib=OFF
  -DFEATURE_system_png=OFF
  -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF
  -DFEATURE_system_doubleconversion=OFF
  # Smaller code, and a shorter build than -O2; the app's window is all Qt draws.
  -DFEATURE_optimize_size=ON
  # Nothing that the app does not show: the FreeType engine (and with it the offscreen platform
  # plugin; Windows draws text through GDI), documents and animated images in Gui, ...
  -DFEATURE_freetype=OFF
  -DFEATURE_pdf=OFF
  -DFEATURE_textodfwriter=OFF
  -DFEATURE_textmarkdownreader=OFF
  -DFEATURE_textmarkdownwriter=OFF
  -DFEATURE_movie=OFF
  -DFEATURE_imageformat_ppm=OFF
  -DFEATURE_imageformat_xbm=OFF
  -DFEATURE_undocommand=OFF
  -DFEATURE_filesystemmodel=OFF
  # ... and the widgets it does not use: item views, the standard dialogs, the main window's
  # docks and MDI, date, font and key sequence editors.
  -DFEATURE_treeview=OFF
  -DFEATURE_tableview=OFF
  -DFEATURE_columnview=OFF
  -DFEATURE_datawidgetmapper=OFF
  -DFEATURE_filedialog=OFF
  -DFEATURE_fontdialog=OFF
  -DFEATURE_colordialog=OFF
  -DFEATURE_inputdialog=OFF
  -DFEATURE_errormessage=OFF
  -DFEATURE_wizard=OFF
  -DFEATURE_mdiarea=OFF
  -DFEATURE_dockwidget=OFF
  -DFEATURE_calendarwidget=OFF
  -DFEATURE_datetimeedit=OFF
  -DFEATURE_fontcombobox=OFF
  -DFEATURE_keysequenceedit=OFF
  -DFEATURE_textbrowser=OFF
  -DFEATURE_syntaxhighlighter=OFF
  -DFEATURE_commandlinkbutton=OFF
  -DFEATURE_toolbox=OFF
  -DFEATURE_splashscreen=OFF
  -DFEATURE_lcdnumber=OFF
  -DFEATURE_dial=OFF
)

key="$(cache_key "${host_version}" "${options[@]}")"
prefix="${mingw_cache_root}/qt-${qt_version}-mingw-${key}"
qr_stamp="${prefix}/.qrcodegen-${qr_version}"
ready() { [[ -f "${prefix}/.complete" && -f "${qr_stamp}" ]]; }

answer_query "$@"

if ready; then
  stage "Reusing Qt ${qt_version} for MinGW-w64 from the cache"
  echo "${prefix}"
  exit 0
fi

cache_lock "qt-${qt_version}-mingw-${key}"
if ready; then
  stage "Reusing Qt ${qt_version} for MinGW-w64, which another run has just built"
  echo "${prefix}"
  exit 0
fi

work="${mingw_cache_root}/work-${qt_version}-${key}"

if [[ ! -f "${prefix}/.complete" ]]; then
  source_dir="${work}/source"
  [[ -f "${source_dir}/CMakeLists.txt" ]] || fetch_source qt6-base "${host_version}" "${source_dir}"
  build_dir="${work}/build"
  started="$(date +%s)"
  stage "Configuring Qt ${qt_version} for MinGW-w64"
  cmake -G Ninja -S "${source_dir}" -B "${build_dir}" \
    -DCMAKE_TOOLCHAIN_FILE="${mingw_toolchain}" \
    -DCMAKE_INSTALL_PREFIX="${prefix}" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="${host_cmake_dir}" \
    "${options[@]}"
  stage "Building Qt ${qt_version} for MinGW-w64 (${mingw_jobs} jobs at the lowest priority)"
  nice -n 19 cmake --build "${build_dir}" -j "${mingw_jobs}"
  stage "Installing Qt into ${prefix}"
  # The stamp comes last: an interrupted install is redone on the next run.
  rm -rf "${prefix}"
  cmake --install "${build_dir}" >/dev/null
  finished="$(date +%s)"
  echo "Qt ${qt_version} for MinGW-w64 built in $((finished - started)) s ($(du -sh "${prefix}" | cut -f1))" |
    tee "${prefix}/.complete"
fi

if [[ ! -f "${qr_stamp}" ]]; then
  qr_source="${work}/qrcodegen"
  fetch_upstream_source qr-code-generator "${qr_version}" "${qr_source}"
  stage "Building the QR encoder ${qr_version} for MinGW-w64"
  # The toolchain's compiler, as CMake calls it.
  compiler="$(sed -n 's/^set(CMAKE_CXX_COMPILER \(.*\))$/\1/p' "${mingw_toolchain}")"
  mkdir -p "${prefix}/include/qrcodegen" "${prefix}/lib"
  nice -n 19 "${compiler}" -std=c++17 -O2 -c "${qr_source}/cpp/qrcodegen.cpp" -o "${work}/qrcodegen.obj"
  rm -f "${prefix}/lib/libqrcodegencpp.a"
  x86_64-w64-mingw32-ar rcs "${prefix}/lib/libqrcodegencpp.a" "${work}/qrcodegen.obj"
  cp "${qr_source}/cpp/qrcodegen.hpp" "${prefix}/include/qrcodegen/"
  touch "${qr_stamp}"
fi
rm -rf "${work}"
echo "${prefix}"
