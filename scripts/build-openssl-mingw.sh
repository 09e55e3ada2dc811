#!/usr/bin/env bash
# Cross-builds OpenSSL 3 for 64-bit Windows with the MinGW-w64 toolchain, from Debian's own
# openssl source package (the version of the host's libssl-dev), as static libraries and their
# headers only: no programs, no tests, no documentation, and none of the algorithms, protocols
# and loaders that Asio's and Beast's TLS and the local certificate authority do not use.
#
# The result goes to the same per-machine cache as Qt, named after the host's libssl-dev version
# and a hash of the build options, so it is built once per machine:
#   ${GLIDEON_QT_MINGW_CACHE:-/var/cache/glideon}/openssl-<version>-mingw-<hash>
# It is installed beside that folder and renamed into place with its stamp inside, so a build
# that stops half-way never looks finished. Idempotent: when that folder is complete the script
# only says so and prints its path.
#
# Debian's archive keeps only the newest build of each release: after a security update the
# host's version may be gone from it (or only part of it there). Then the newest source of the
# same upstream series that apt can fetch is built, and the stamp file (.complete) names it.
#
#   build-openssl-mingw.sh           build if needed; prints the install prefix on its last line
#   build-openssl-mingw.sh --prefix  prints the install prefix without building
#   build-openssl-mingw.sh --check   exits 0 when the build is in the cache, 1 otherwise
set -euo pipefail
# shellcheck source=scripts/lib/stages.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/stages.sh"
# shellcheck source=scripts/lib/mingw-cache.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/mingw-cache.sh"

host_version="$(host_package_version libssl-dev "the host OpenSSL")"
upstream_version="${host_version%%-*}"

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

key="$(cache_key "${host_version}" "${options[@]}")"
name="openssl-${upstream_version}-mingw-${key}"
prefix="${mingw_cache_root}/${name}"
ready() { [[ -f "${prefix}/.complete" ]]; }

answer_query "$@"

if ready; then
  stage "Reusing from the cache: $(cat "${prefix}/.complete")"
  echo "${prefix}"
  exit 0
fi

cache_lock "${name}"
if ready; then
  stage "Reusing what another run has just built: $(cat "${prefix}/.complete")"
  echo "${prefix}"
  exit 0
fi

work="${mingw_cache_root}/work-${name}"
source_dir="${work}/source"
if [[ ! -f "${source_dir}/Configure" ]]; then
  mkdir -p "${work}"
  # Adds the archives' deb-src entries where missing.
  ensure_source_entry openssl "${host_version}" || true
  source_version=""
  series="${upstream_version%.*}."
  for candidate in "${host_version}" $(source_versions openssl | grep -F "${series}" | grep -vxF "${host_version}"); do
    if fetch_source openssl "${candidate}" "${source_dir}"; then
      source_version="${candidate}"
      break
    fi
  done
  [[ -n "${source_version}" ]] ||
    stage_fail "apt could fetch no openssl ${series}x source (its messages above)"
  if [[ "${source_version}" != "${host_version}" ]]; then
    echo "build-openssl-mingw.sh: Debian's archive no longer holds openssl ${host_version}" \
      "(the host's libssl-dev) in full; building its newest ${series}x source, ${source_version}" >&2
  fi
  echo "${source_version}" >"${work}/source-version"
fi
source_version="$(cat "${work}/source-version")"
staging="${work}/staging"
started="$(date +%s)"
stage "Configuring OpenSSL ${source_version} for MinGW-w64"
# Built in the source folder (Debian's patches applied), which is thrown away afterwards.
(cd "${source_dir}" && ./Configure --prefix="${prefix}" "${options[@]}")
stage "Building OpenSSL's libraries for MinGW-w64 (${mingw_jobs} jobs at the lowest priority)"
nice -n 19 make -C "${source_dir}" -j "${mingw_jobs}" build_libs >"${work}/build.log" 2>&1 || {
  tail -n 40 "${work}/build.log" >&2
  stage_fail "the build of OpenSSL failed (above: the end of its log)"
}
stage "Installing OpenSSL's libraries and headers into ${prefix}"
rm -rf "${staging}"
make -C "${source_dir}" install_dev DESTDIR="${staging}" >/dev/null
finished="$(date +%s)"
echo "OpenSSL ${source_version} for MinGW-w64 built in $((finished - started)) s" \
  "($(du -sh "${staging}${prefix}" | cut -f1))" >"${staging}${prefix}/.complete"
rm -rf "${prefix}"
mv "${staging}${prefix}" "${prefix}"
cat "${prefix}/.complete" >&2
rm -rf "${work}"
echo "${prefix}"
