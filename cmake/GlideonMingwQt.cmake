# Qt for the MinGW-w64 cross build: Debian ships none, so scripts/build-qt-mingw.sh cross-builds
# static Qt and the QR encoder once per machine into a cache folder. The desktop app's window is
# built by default once that folder is complete.
if(NOT GLIDEON_MINGW_QT_PREFIX)
  execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-qt-mingw.sh" --prefix
    OUTPUT_VARIABLE GLIDEON_MINGW_QT_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    set(GLIDEON_MINGW_QT_PREFIX "")
  endif()
endif()
execute_process(
  COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-qt-mingw.sh" --check
  RESULT_VARIABLE missing OUTPUT_QUIET ERROR_QUIET)
if(missing)
  set(glideon_gui_default OFF)
else()
  set(glideon_gui_default ON)
endif()
