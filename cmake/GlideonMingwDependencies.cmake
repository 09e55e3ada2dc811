# Dependencies of the MinGW-w64 cross build, from Debian's packages: the Boost 1.81 headers
# (Asio and Beast are header-only), Boost.JSON and Boost.URL compiled from their header-only
# sources, and GoogleTest built from Debian's googletest source with the same toolchain.
set(GLIDEON_BOOST_INCLUDE_DIR "/usr/include" CACHE PATH "Folder that holds the boost/ headers")
if(NOT EXISTS "${GLIDEON_BOOST_INCLUDE_DIR}/boost/version.hpp")
  message(FATAL_ERROR "Boost headers not found under ${GLIDEON_BOOST_INCLUDE_DIR}")
endif()
# Only boost/ may reach the cross compiler, not the rest of the host's /usr/include.
set(boost_only "${CMAKE_BINARY_DIR}/boost-headers")
file(MAKE_DIRECTORY "${boost_only}")
file(CREATE_LINK "${GLIDEON_BOOST_INCLUDE_DIR}/boost" "${boost_only}/boost" SYMBOLIC)

add_library(glideon_boost_headers INTERFACE)
target_include_directories(glideon_boost_headers SYSTEM INTERFACE "${boost_only}")
target_link_libraries(glideon_boost_headers INTERFACE ws2_32 mswsock)
add_library(Boost::headers ALIAS glideon_boost_headers)

include(GlideonBoostFromSources)

if(GLIDEON_BUILD_TESTS)
  set(GLIDEON_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory("${GLIDEON_GOOGLETEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest"
                   EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()

if(GLIDEON_BUILD_GUI)
  # The cross-built static Qt. Its code generators (moc, rcc, uic) are the host Qt's, which it
  # finds where it was built against them.
  if(NOT EXISTS "${GLIDEON_MINGW_QT_PREFIX}/lib/cmake/Qt6/Qt6Config.cmake")
    message(FATAL_ERROR "No cross-built Qt in '${GLIDEON_MINGW_QT_PREFIX}': run "
                        "scripts/build-qt-mingw.sh or configure with -DGLIDEON_BUILD_GUI=OFF")
  endif()
  list(APPEND CMAKE_FIND_ROOT_PATH "${GLIDEON_MINGW_QT_PREFIX}")
  list(APPEND CMAKE_PREFIX_PATH "${GLIDEON_MINGW_QT_PREFIX}")

  # The QR encoder, built beside it.
  add_library(glideon_qrcodegen STATIC IMPORTED)
  set_target_properties(glideon_qrcodegen PROPERTIES
    IMPORTED_LOCATION "${GLIDEON_MINGW_QT_PREFIX}/lib/libqrcodegencpp.a"
    INTERFACE_INCLUDE_DIRECTORIES "${GLIDEON_MINGW_QT_PREFIX}/include")
endif()
