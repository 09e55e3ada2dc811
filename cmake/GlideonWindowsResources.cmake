# Windows resources of glideon.exe: the version information (from the project version), the
# application icon (the tray icon's artwork, at every size Windows asks for) and the manifest.
set(GLIDEON_RESOURCE_TEMPLATES "${PROJECT_SOURCE_DIR}/src/app/windows")

function(glideon_windows_resources target artwork)
  find_program(GLIDEON_IMAGEMAGICK NAMES magick convert REQUIRED)
  set(out "${CMAKE_CURRENT_BINARY_DIR}/windows")
  set(GLIDEON_ICON_FILE "${out}/glideon.ico")
  set(GLIDEON_MANIFEST_FILE "${out}/glideon.manifest")
  # 16 to 48 for lists, title bars and the taskbar at 100 % to 300 %, 256 for large views.
  add_custom_command(
    OUTPUT "${GLIDEON_ICON_FILE}"
    COMMAND "${GLIDEON_IMAGEMAGICK}" "${artwork}" -background none
            -define icon:auto-resize=256,64,48,40,32,24,20,16 "${GLIDEON_ICON_FILE}"
    DEPENDS "${artwork}"
    COMMENT "Making the multi-size application icon"
    VERBATIM)
  configure_file("${GLIDEON_RESOURCE_TEMPLATES}/glideon.manifest.in" "${GLIDEON_MANIFEST_FILE}"
                 @ONLY)
  configure_file("${GLIDEON_RESOURCE_TEMPLATES}/glideon.rc.in" "${out}/glideon.rc" @ONLY)
  target_sources(${target} PRIVATE "${out}/glideon.rc")
  set_source_files_properties("${out}/glideon.rc" PROPERTIES
    OBJECT_DEPENDS "${GLIDEON_ICON_FILE};${GLIDEON_MANIFEST_FILE}")
endfunction()
