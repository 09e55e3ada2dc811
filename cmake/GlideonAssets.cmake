# Embeds every file under assets/ into a static library as a read-only map from asset key
# ("assets/web_assets/index.html") to bytes, and copies the same files beside the executable
# under data/<bundle folder>/assets/.
set(GLIDEON_EMBED_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/embed_assets.cmake")

function(glideon_embedded_assets target assets_dir)
  file(GLOB_RECURSE asset_files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${assets_dir}/*")
  list(SORT asset_files)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.cpp")
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/embedded_assets.list")
  string(REPLACE ";" "\n" asset_lines "${asset_files}")
  file(GENERATE OUTPUT "${list_file}" CONTENT "${asset_lines}\n")
  add_custom_command(
    OUTPUT "${generated}"
    COMMAND "${CMAKE_COMMAND}" "-DLIST_FILE=${list_file}" "-DBASE_DIR=${assets_dir}/.."
            "-DOUTPUT=${generated}" -P "${GLIDEON_EMBED_SCRIPT}"
    DEPENDS ${asset_files} "${GLIDEON_EMBED_SCRIPT}" "${list_file}"
    COMMENT "Embedding packaged assets"
    VERBATIM)
  add_library(${target} STATIC "${generated}")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}/src")
endfunction()

function(glideon_copy_assets_beside target assets_dir)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -E copy_directory "${assets_dir}"
            "$<TARGET_FILE_DIR:${target}>/data/${GLIDEON_BUNDLE_FOLDER}/assets"
    VERBATIM)
  install(DIRECTORY "${assets_dir}/" DESTINATION "${GLIDEON_INSTALL_PROGRAM_DIR}/data/${GLIDEON_BUNDLE_FOLDER}/assets")
endfunction()
