# Boost.JSON and Boost.URL compiled from their header-only sources as Boost::json and
# Boost::url, with this build's compiler and flags (needs Boost::headers).
foreach(component json url)
  set(source "${CMAKE_BINARY_DIR}/boost-${component}-src.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "#include <boost/${component}/src.hpp>\n")
  add_library(glideon_boost_${component} STATIC "${source}")
  target_link_libraries(glideon_boost_${component} PUBLIC Boost::headers)
  add_library(Boost::${component} ALIAS glideon_boost_${component})
endforeach()
