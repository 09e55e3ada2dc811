#!/usr/bin/env bash
# Cross-builds the part of Qt that the desktop app uses (Core, Gui, Widgets, the windows platform
# plugin, the PNG and ICO image formats) for 64-bit Windows with the MinGW-w64 toolchain, from
# Debian's own qt6-base source package, as static libraries; beside it the QR code encoder
# (Debian's qr-code-generator source, of the host's libqrcodegencpp-dev's upstream version).
# Qt's network module is left out, so this Qt links no OpenSSL: the cross-built OpenSSL is no
# part of its recipe.
#
# The result goes to a cache folder outside any build tree, so it is built once per machine,
# named after the source version built and a hash of the recipe (scripts/lib/mingw-cache.sh):
#   ${GLIDEON_QT_MINGW_CACHE:-/var/cache/glideon}/qt-<source version>-mingw-<hash>
# The source is the newest of the host Qt's upstream version (whose moc, rcc and uic generate its
# code) that apt can fetch; a build in the cache is reused while no newer source can be fetched,
# and when the archive cannot be reached. A line of the log names the version used and why.
# Otherwise it fetches the sources (adding deb-src entries for Debian's archives if apt has
# none), configures with the host's Qt tools, builds at the lowest priority and installs. Each
# stage is announced on standard error; the first failure stops the script with apt's, CMake's
# or the compiler's own message above the stage it failed in.
#
#   build-qt-mingw.sh           build if needed; prints the install prefix on its last line
#   build-qt-mingw.sh --prefix  prints the prefix of the newest Qt build in the cache (exit code
#                               1 when there is none), without fetching or building
#   build-qt-mingw.sh --check   exits 0 when the cache holds a Qt build with its QR encoder
set -euo pipefail
# shellcheck source=scripts/lib/stages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/stages.sh"
# shellcheck source=scripts/lib/mingw-cache.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/mingw-cache.sh"

# The cross-built Qt must match the host Qt whose tools generate its code: the same upstream
# version, whichever Debian revision.
host_version="$(host_source_version qt6-base-dev "the host Qt")"
qt_pattern="$(same_upstream_pattern "${host_version}")"
qr_host_version="$(host_source_version libqrcodegencpp-dev "the host QR encoder")"
qr_upstream="${qr_host_version%%-*}"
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

# The build's steps: source folder $1, build folder $2, install prefix $3. They are part of the
# cache key as bash prints this function (comments left out): a change to them makes a new build.
build_qt() {
  cmake -G Ninja -S "$1" -B "$2" \
    -DCMAKE_TOOLCHAIN_FILE="${mingw_toolchain}" \
    -DCMAKE_INSTALL_PREFIX="$3" \
    -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="${host_cmake_dir}" \
    "${options[@]}"
  stage "Building Qt for MinGW-w64 (${mingw_jobs} jobs at the lowest priority)"
  nice -n 19 cmake --build "$2" -j "${mingw_jobs}"
  stage "Installing Qt into $3"
  cmake --install "$2" >/dev/null
}

# The QR encoder's steps: source folder $1, object file $2, install prefix $3.
build_qrcodegen() {
  local compiler
  # The toolchain's compiler, as CMake calls it.
  compiler="$(sed -n 's/^set(CMAKE_CXX_COMPILER \(.*\))$/\1/p' "${mingw_toolchain}")"
  mkdir -p "$3/include/qrcodegen" "$3/lib"
  nice -n 19 "${compiler}" -std=c++17 -O2 -c "$1/cpp/qrcodegen.cpp" -o "$2"
  rm -f "$3/lib/libqrcodegencpp.a"
  x86_64-w64-mingw32-ar rcs "$3/lib/libqrcodegencpp.a" "$2"
  cp "$1/cpp/qrcodegen.hpp" "$3/include/qrcodegen/"
}

key="$(recipe_key "${options[@]}" "$(declare -f build_qt)")"
# The encoder is added to a Qt build of any version; its stamp names its own recipe.
qr_stamp_name=".qrcodegen-${qr_upstream}-$(recipe_key "$(declare -f build_qrcodegen)")"
find_cached_build qt "${key}"
ready() { [[ -n "${prefix}" && -f "${prefix}/${qr_stamp_name}" ]]; }

answer_query "$@"

note_unused_builds qt
cache_lock "qt-mingw-${key}"
# Under the lock, the cache as another run may just have left it.
find_cached_build qt "${key}"
ensure_source_entries qt6-base
mapfile -t candidates < <(source_candidates qt6-base "${host_version}" "${qt_pattern}")
work_folder() { cache_folder work-qt "$1" "${key}"; }
fetch_qt() { fetch_source qt6-base "$1" "$(work_folder "$1")"; }
choose_source Qt qt6-base-dev "${host_version}" "${cached[0]:-}" fetch_qt "${candidates[@]}" ||
  stage_fail "${chosen_line}"
stage "${chosen_line}"
prefix="$(cache_folder qt "${chosen_version}" "${key}")"
if [[ "${chosen_cached}" == no ]]; then
  work="$(work_folder "${chosen_version}")"
  started="$(date +%s)"
  stage "Configuring Qt ${chosen_version} for MinGW-w64"
  # The stamps come last: an interrupted install is redone on the next run.
  rm -rf "${prefix}"
  build_qt "${work}/source" "${work}/build" "${prefix}"
  finished="$(date +%s)"
  echo "${chosen_version}" >"${prefix}/.source-version"
  echo "Qt ${chosen_version} for MinGW-w64 built in $((finished - started)) s" \
    "($(du -sh "${prefix}" | cut -f1))" | tee "${prefix}/.complete" >&2
  rm -rf "${work}"
fi

if [[ ! -f "${prefix}/${qr_stamp_name}" ]]; then
  ensure_source_entries qr-code-generator
  # Every Debian revision of the upstream version has the same upstream tarball.
  mapfile -t candidates < <(source_candidates qr-code-generator "${qr_host_version}" \
    "$(same_upstream_pattern "${qr_host_version}")")
  qr_work="${mingw_cache_root}/work-qrcodegen-${key}"
  fetch_qrcodegen() { fetch_upstream_source qr-code-generator "$1" "${qr_work}"; }
  choose_source "the QR encoder" libqrcodegencpp-dev "${qr_host_version}" "" fetch_qrcodegen \
    "${candidates[@]}" || stage_fail "${chosen_line}"
  stage "${chosen_line}"
  stage "Building the QR encoder ${chosen_version} for MinGW-w64 into ${prefix}"
  build_qrcodegen "${qr_work}/source" "${qr_work}/qrcodegen.obj" "${prefix}"
  rm -f "${prefix}"/.qrcodegen-*
  touch "${prefix}/${qr_stamp_name}"
  rm -rf "${qr_work}"
fi
echo "${prefix}"
