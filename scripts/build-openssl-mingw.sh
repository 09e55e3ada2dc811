#!/usr/bin/env bash
# Cross-builds OpenSSL 3 for 64-bit Windows with the MinGW-w64 toolchain, from Debian's own
# openssl source package (of the host's libssl-dev's upstream series), as static libraries and
# their headers only: no programs, no tests, no documentation, and none of the algorithms,
# protocols and loaders that Asio's and Beast's TLS and the local certificate authority do not use.
#
# The result goes to the same per-machine cache as Qt, so it is built once per machine, in a
# folder named after the source version built and a hash of the recipe (scripts/lib/mingw-cache.sh):
#   ${GLIDEON_QT_MINGW_CACHE:-/var/cache/glideon}/openssl-<source version>-mingw-<hash>
# The source is the newest of the series that apt can fetch; a build in the cache is reused
# while no newer source can be fetched, and when the archive cannot be reached. A line of the log
# names the version used and why. The build is installed beside its folder and renamed into
# place with its stamps inside, so a build that stops half-way never looks finished.
#
#   build-openssl-mingw.sh           build if needed; prints the install prefix on its last line
#   build-openssl-mingw.sh --prefix  prints the prefix of the newest build in the cache (exit
#                                    code 1 when there is none), without fetching or building
#   build-openssl-mingw.sh --check   exits 0 when the cache holds a build, 1 otherwise
set -euo pipefail
# shellcheck source=scripts/lib/stages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/stages.sh"
# shellcheck source=scripts/lib/mingw-cache.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/mingw-cache.sh"

host_version="$(host_source_version libssl-dev "the host OpenSSL")"
# The same upstream series (3.0.x): the same API and the same licence.
series_pattern="$(same_series_pattern "${host_version}")"

options=(
  mingw64
  --cross-compile-prefix=x86_64-w64-mingw32-
  --libdir=lib
  # Compiled in as the folder of openssl.cnf and the default trust store, which Glideon never
  # reads: a folder only administrators can write rather than a path of this machine.
  "--openssldir=C:/Program Files/Common Files/SSL"
  # Static libraries, with the providers built in: nothing is loaded at run time.
  no-shared no-module no-dso no-engine no-legacy
  # No openssl.cnf read at start: its default path is a folder that need not be the user's own.
  no-autoload-config
  no-tests no-ui-console
  # Protocols and formats that Glideon's TLS (1.2 and 1.3 over TCP) does not speak or read.
  no-ssl3 no-dtls no-comp no-srp no-srtp no-nextprotoneg no-ct no-ocsp
  no-cms no-ts no-cmp
  # Ciphers and digests that no TLS 1.2/1.3 suite Glideon offers uses.
  no-idea no-camellia no-aria no-seed no-sm2 no-sm3 no-sm4 no-whirlpool no-cast no-bf no-rc2
  no-rc4 no-md4 no-mdc2 no-siphash no-ec2m no-gost
)

# The build's steps, in the source folder $1 (Debian's patches applied), installing what has the
# prefix $2 under the folder $3. They are part of the cache key as bash prints this function
# (comments left out): a change to them makes a new build.
build_openssl() {
  (cd "$1" && ./Configure --prefix="$2" "${options[@]}")
  stage "Building OpenSSL's libraries for MinGW-w64 (${mingw_jobs} jobs at the lowest priority)"
  nice -n 19 make -C "$1" -j "${mingw_jobs}" build_libs >"$1/../build.log" 2>&1 || {
    tail -n 40 "$1/../build.log" >&2
    stage_fail "the build of OpenSSL failed (above: the end of its log)"
  }
  stage "Installing OpenSSL's libraries and headers"
  make -C "$1" install_dev DESTDIR="$3" >/dev/null
}

key="$(recipe_key "${options[@]}" "$(declare -f build_openssl)")"
find_cached_build openssl "${key}"
ready() { [[ -n "${prefix}" ]]; }

answer_query "$@"

note_unused_builds openssl
cache_lock "openssl-mingw-${key}"
# Under the lock, the cache as another run may just have left it.
find_cached_build openssl "${key}"
ensure_source_entries openssl
mapfile -t candidates < <(source_candidates openssl "${host_version}" "${series_pattern}")
work_folder() { cache_folder work-openssl "$1" "${key}"; }
fetch_openssl() { fetch_source openssl "$1" "$(work_folder "$1")"; }
choose_source OpenSSL libssl-dev "${host_version}" "${cached[0]:-}" fetch_openssl \
  "${candidates[@]}" || stage_fail "${chosen_line}"
stage "${chosen_line}"
prefix="$(cache_folder openssl "${chosen_version}" "${key}")"
if [[ "${chosen_cached}" == no ]]; then
  work="$(work_folder "${chosen_version}")"
  staging="${work}/staging"
  started="$(date +%s)"
  stage "Configuring OpenSSL ${chosen_version} for MinGW-w64"
  rm -rf "${staging}"
  build_openssl "${work}/source" "${prefix}" "${staging}"
  finished="$(date +%s)"
  echo "${chosen_version}" >"${staging}${prefix}/.source-version"
  echo "OpenSSL ${chosen_version} for MinGW-w64 built in $((finished - started)) s" \
    "($(du -sh "${staging}${prefix}" | cut -f1))" >"${staging}${prefix}/.complete"
  rm -rf "${prefix}"
  mv "${staging}${prefix}" "${prefix}"
  cat "${prefix}/.complete" >&2
  rm -rf "${work}"
fi
echo "${prefix}"
