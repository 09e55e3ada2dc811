# OpenSSL for the MinGW-w64 cross build: Debian ships none, so scripts/build-openssl-mingw.sh
# cross-builds its static libraries once per machine into the same cache as Qt. Static OpenSSL
# on Windows also needs ws2_32 and crypt32, which FindOpenSSL adds for static libraries.
include(GlideonCrossBuiltPrefix)
set(GLIDEON_MINGW_OPENSSL_PREFIX "" CACHE PATH
    "A cross-built OpenSSL to use instead of the build of scripts/build-openssl-mingw.sh")
glideon_cross_built_prefix(GLIDEON_MINGW_OPENSSL_PREFIX build-openssl-mingw.sh)
if(NOT EXISTS "${GLIDEON_MINGW_OPENSSL_PREFIX}/.complete")
  message(FATAL_ERROR "No cross-built OpenSSL in '${GLIDEON_MINGW_OPENSSL_PREFIX}': run "
                      "scripts/build-openssl-mingw.sh or configure with -DGLIDEON_TLS=OFF")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${GLIDEON_MINGW_OPENSSL_PREFIX}")
set(OPENSSL_ROOT_DIR "${GLIDEON_MINGW_OPENSSL_PREFIX}")
set(OPENSSL_USE_STATIC_LIBS TRUE)
