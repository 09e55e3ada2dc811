# Qt for the MinGW-w64 cross build: Debian ships none, so scripts/build-qt-mingw.sh cross-builds
# static Qt and the QR encoder once per machine into a cache folder. The desktop app's window is
# built by default once that folder is complete.
include(GlideonCrossBuiltPrefix)
set(GLIDEON_MINGW_QT_PREFIX "" CACHE PATH
    "A cross-built Qt (and QR encoder) to use instead of the build of scripts/build-qt-mingw.sh")
glideon_cross_built_prefix(GLIDEON_MINGW_QT_PREFIX build-qt-mingw.sh)
execute_process(
  COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-qt-mingw.sh" --check
  RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
if(missing)
  set(glideon_gui_default OFF)
else()
  set(glideon_gui_default ON)
endif()
