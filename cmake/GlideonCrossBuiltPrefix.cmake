# The install prefix of a library that a script of scripts/ cross-builds into the per-machine
# cache (build-openssl-mingw.sh, build-qt-mingw.sh): the build that the script uses now, asked on
# every configure, since a newer Debian source is built into a new folder. A path in the cache
# variable named by `override` is used instead. When the prefix differs from the last
# configure's, the paths that find_package and the find_* commands cached under the old one are
# forgotten, so that the libraries are looked up again in the new one.
#
#   glideon_cross_built_prefix(<override> <script>)   sets the variable <override> to the prefix
#                                                     ("" when the cache holds no build)
function(glideon_cross_built_prefix override script)
  set(prefix "$CACHE{${override}}")
  # Earlier configures stored the cache's folder of the time here, in a naming scheme that
  # followed the host's package version: that is no choice of the user's.
  if(prefix MATCHES "/[a-z]+-[^/]+-mingw-[0-9a-f]+$" AND NOT EXISTS "${prefix}/.source-version")
    set_property(CACHE "${override}" PROPERTY VALUE "")
    set(prefix "")
  endif()
  if(NOT prefix)
    execute_process(
      COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/${script}" --prefix
      OUTPUT_VARIABLE prefix OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE failed)
    if(failed)
      set(prefix "")
    endif()
  endif()

  set(last "$CACHE{GLIDEON_LAST_PREFIX_OF_${override}}")
  if(last AND NOT last STREQUAL prefix)
    get_property(entries DIRECTORY "${PROJECT_SOURCE_DIR}" PROPERTY CACHE_VARIABLES)
    foreach(entry IN LISTS entries)
      get_property(type CACHE "${entry}" PROPERTY TYPE)
      get_property(value CACHE "${entry}" PROPERTY VALUE)
      string(FIND "${value}" "${last}/" at)
      if(NOT type STREQUAL "INTERNAL" AND NOT entry STREQUAL override
         AND (at EQUAL 0 OR value STREQUAL last))
        unset("${entry}" CACHE)
      endif()
    endforeach()
    message(STATUS "${script}: the prefix is now '${prefix}' (was ${last}): looking up its "
                   "libraries again")
  endif()
  set("GLIDEON_LAST_PREFIX_OF_${override}" "${prefix}" CACHE INTERNAL
      "The prefix of ${script}'s build at the last configure")
  set("${override}" "${prefix}" PARENT_SCOPE)
endfunction()
