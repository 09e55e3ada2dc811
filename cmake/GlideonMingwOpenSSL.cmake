# OpenSSL for the MinGW-w64 cross build: Debian ships none, so scripts/build-openssl-mingw.sh
# cross-builds its static libraries once per machine into the same cache as Qt. Static OpenSSL
# on Windows also needs ws2_32 and crypt32, which FindOpenSSL adds for static libraries.
if(NOT GLIDEON_MINGW_OPENSSL_PREFIX)
  execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/build-openssl-mingw.sh" --prefix
    OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    set(prefix "")
  endif()
  set(GLIDEON_MINGW_OPENSSL_PREFIX "${prefix}" CACHE PATH
      "The cross-built OpenSSL (scripts/build-openssl-mingw.sh)")
endif()
if(NOT EXISTS "${GLIDEON_MINGW_OPENSSL_PREFIX}/.complete")
  message(FATAL_ERROR "No cross-built OpenSSL in '${GLIDEON_MINGW_OPENSSL_PREFIX}': run "
                      "scripts/build-openssl-mingw.sh or configure with -DGLIDEON_TLS=OFF")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${GLIDEON_MINGW_OPENSSL_PREFIX}")
set(OPENSSL_ROOT_DIR "${GLIDEON_MINGW_OPENSSL_PREFIX}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
