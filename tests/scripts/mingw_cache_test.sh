#!/usr/bin/env bash
# The MinGW cross builds' cache (scripts/lib/mingw-cache.sh and the two build scripts): which
# Debian source version is built or which cached build is reused, what the log says about it,
# how builds are keyed, and what --check and --prefix answer. Against stand-ins for apt-get,
# apt-cache and dpkg-query (stand-ins/): nothing is fetched or compiled, and each case has a
# cache root of its own under a temporary folder, so this machine's apt and cache stay untouched.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
export PATH="${repo}/tests/scripts/stand-ins:${PATH}"
scratch="$(mktemp -d /tmp/glideon-mingw-cache-test-XXXXXX)"
trap 'rm -rf "${scratch}"' EXIT

passed=0
failed=0
case_name=""
case_ok=yes

# A fresh machine for one case: the toolchain installed, apt knowing nothing, an empty cache.
begin() {
  case_name="$1"
  case_ok=yes
  local root="${scratch}/case-$((passed + failed))"
  export ARCHIVE="${root}/archive" INSTALLED="${root}/installed"
  export GLIDEON_QT_MINGW_CACHE="${root}/cache"
  mkdir -p "${ARCHIVE}" "${INSTALLED}"
  : >"${ARCHIVE}.calls"
  installed gcc-mingw-w64-x86-64-posix 12.2.0-14+25.2
  installed g++-mingw-w64-x86-64-posix 12.2.0-14+25.2
  installed binutils-mingw-w64-x86-64 2.40-2+10.4
  installed mingw-w64-x86-64-dev 10.0.0-3
}

end() {
  if [[ "${case_ok}" == yes ]]; then
    passed=$((passed + 1))
    echo "ok: ${case_name}"
  else
    failed=$((failed + 1))
    echo "FAILED: ${case_name}"
  fi
}

fail() {
  case_ok=no
  printf '  %s\n' "$@"
}

expect_equal() {  # what actual expected
  [[ "$2" == "$3" ]] || fail "$1: '$2'" "  expected: '$3'"
}

expect_line() {  # log line
  grep -qxF -- "$2" <<<"$1" || fail "no line: $2" "in the log:" "${1//$'\n'/$'\n'    }"
}

installed() { echo "$2" >"${INSTALLED}/$1"; }

# The versions of a source package that apt's lists name ...
apt_knows() {
  local package="$1"
  shift
  printf '%s\n' "$@" >>"${ARCHIVE}/${package}.known"
}

# ... and those the archive serves.
archive_holds() {
  local package="$1" version
  shift
  mkdir -p "${ARCHIVE}/${package}"
  for version in "$@"; do touch "${ARCHIVE}/${package}/${version}"; done
}

# What apt was asked to download, one call a line: "dsc" for the .dsc alone, "full" for the whole
# source package, "tarball" for the upstream tarball.
downloads() {
  sed -e 's/^apt-get source --download-only --dsc-only /dsc /' \
    -e 's/^apt-get source --download-only /tarball /' -e 's/^apt-get source /full /' \
    "${ARCHIVE}.calls"
}

# A complete build in the cache, as the scripts leave one: named after its version, with the
# version in .source-version and the stamp .complete.
cached_build() {  # name version key
  local folder
  folder="$(lib_call cache_folder "$1" "$2" "$3")"
  mkdir -p "${folder}"
  echo "$2" >"${folder}/.source-version"
  echo "$1 $2 for MinGW-w64 built in 1 s" >"${folder}/.complete"
  echo "${folder}"
}

# Runs a function of the library, as the build scripts source it, in a shell of its own.
lib_call() {
  bash -c 'source "$1/scripts/lib/stages.sh"; source "$1/scripts/lib/mingw-cache.sh"; shift; "$@"' \
    test "${repo}" "$@"
}

# The scripts' choice of a source: candidates from apt and the host, the cached build given,
# each candidate fetched into a work folder. Sets choice (chosen_line, then
# "<version> cached=<yes|no> status=<code> source=<version of the unpacked source>").
choose() {  # label host-package source-package pattern cached
  choice="$(bash -c '
    source "$1/scripts/lib/stages.sh"
    source "$1/scripts/lib/mingw-cache.sh"
    label="$2" host_package="$3" package="$4" pattern="$5" cached="$6"
    host="$(host_source_version "${host_package}" "the host package")"
    mapfile -t candidates < <(source_candidates "${package}" "${host}" "${pattern}")
    fetch() { fetch_source "${package}" "$1" "${mingw_cache_root}/work-$1"; }
    status=0
    choose_source "${label}" "${host_package}" "${host}" "${cached}" fetch "${candidates[@]}" ||
      status=$?
    unpacked="$(cat "${mingw_cache_root}/work-${chosen_version}/source/debian-version" \
      2>/dev/null || echo none)"
    echo "${chosen_line}"
    echo "${chosen_version} cached=${chosen_cached} status=${status} source=${unpacked}"
  ' test "${repo}" "$@" 2>"${ARCHIVE}.log")"
}

outcome() { tail -n 1 <<<"${choice}"; }
said() { head -n 1 <<<"${choice}"; }

# --- Which source, or which cached build -------------------------------------------------------

begin "the host's version is the newest that apt knows and can fetch: it is built"
installed libssl-dev 3.0.19-1~deb12u2
apt_knows openssl 3.0.19-1~deb12u2 3.0.17-1~deb12u1 3.1.0-1
archive_holds openssl 3.0.19-1~deb12u2 3.0.17-1~deb12u1
choose OpenSSL libssl-dev openssl "$(lib_call same_series_pattern 3.0.19-1~deb12u2)" ""
expect_equal "outcome" "$(outcome)" "3.0.19-1~deb12u2 cached=no status=0 source=3.0.19-1~deb12u2"
expect_equal "log line" "$(said)" \
  "OpenSSL 3.0.19-1~deb12u2: the newest source apt can fetch (the version of the host's libssl-dev)"
end

begin "the host's version is gone from the archive (404): the newest older one is built"
installed libssl-dev 3.0.22-1~deb12u2
apt_knows openssl 3.0.22-1~deb12u2 3.0.20-1~deb12u2 3.0.17-1~deb12u1
archive_holds openssl 3.0.20-1~deb12u2 3.0.17-1~deb12u1
choose OpenSSL libssl-dev openssl "3.0.*" ""
expect_equal "outcome" "$(outcome)" "3.0.20-1~deb12u2 cached=no status=0 source=3.0.20-1~deb12u2"
expect_equal "log line" "$(said)" "OpenSSL 3.0.20-1~deb12u2: the newest source apt can fetch\
 (3.0.22-1~deb12u2 of the host's libssl-dev: source not in the archive (404 Not Found))"
# A missing version costs the download of its .dsc only.
expect_equal "downloads" "$(downloads)" "$(printf '%s\n' "dsc openssl=3.0.22-1~deb12u2" \
  "dsc openssl=3.0.20-1~deb12u2" "full openssl=3.0.20-1~deb12u2")"
end

begin "Qt: a newer Debian revision of the same upstream version than the host's, no other one"
installed qt6-base-dev 6.4.2+dfsg-10
apt_knows qt6-base 6.4.2+dfsg-21 6.4.2+dfsg-10 6.5.0+dfsg-1
archive_holds qt6-base 6.4.2+dfsg-21 6.4.2+dfsg-10 6.5.0+dfsg-1
choose Qt qt6-base-dev qt6-base "$(lib_call same_upstream_pattern 6.4.2+dfsg-10)" ""
expect_equal "outcome" "$(outcome)" "6.4.2+dfsg-21 cached=no status=0 source=6.4.2+dfsg-21"
expect_equal "log line" "$(said)" "Qt 6.4.2+dfsg-21: the newest source apt can fetch\
 (the host's qt6-base-dev is 6.4.2+dfsg-10)"
end

begin "Qt: the host's revision cannot be fetched, an older one of the same upstream version can"
installed qt6-base-dev 6.4.2+dfsg-21
apt_knows qt6-base 6.4.2+dfsg-10
archive_holds qt6-base 6.4.2+dfsg-10
choose Qt qt6-base-dev qt6-base "6.4.2[+-]*" ""
expect_equal "outcome" "$(outcome)" "6.4.2+dfsg-10 cached=no status=0 source=6.4.2+dfsg-10"
expect_equal "log line" "$(said)" "Qt 6.4.2+dfsg-10: the newest source apt can fetch\
 (6.4.2+dfsg-21 of the host's qt6-base-dev: unknown to apt's package lists)"
end

begin "a cached build of the newest version apt knows is reused without fetching anything"
installed libssl-dev 3.0.19-1~deb12u2
apt_knows openssl 3.0.20-1~deb12u2 3.0.17-1~deb12u1
archive_holds openssl 3.0.20-1~deb12u2 3.0.17-1~deb12u1
choose OpenSSL libssl-dev openssl "3.0.*" 3.0.20-1~deb12u2
expect_equal "outcome" "$(outcome)" "3.0.20-1~deb12u2 cached=yes status=0 source=none"
expect_equal "log line" "$(said)" "cached build of OpenSSL 3.0.20-1~deb12u2 reused: still the\
 newest fetchable (apt knows no newer source; the host's libssl-dev is 3.0.19-1~deb12u2)"
expect_equal "downloads" "$(downloads)" ""
end

begin "a newer version that the archive does not serve leaves the cached build in use"
installed libssl-dev 3.0.22-1~deb12u2
apt_knows openssl 3.0.22-1~deb12u2 3.0.20-1~deb12u2
archive_holds openssl 3.0.20-1~deb12u2
choose OpenSSL libssl-dev openssl "3.0.*" 3.0.20-1~deb12u2
expect_equal "outcome" "$(outcome)" "3.0.20-1~deb12u2 cached=yes status=0 source=none"
expect_equal "log line" "$(said)" "cached build of OpenSSL 3.0.20-1~deb12u2 reused: still the\
 newest fetchable (3.0.22-1~deb12u2 of the host's libssl-dev: source not in the archive\
 (404 Not Found))"
expect_equal "downloads" "$(downloads)" "dsc openssl=3.0.22-1~deb12u2"
end

begin "a newer version that the archive serves replaces the cached build"
installed libssl-dev 3.0.22-1~deb12u2
apt_knows openssl 3.0.22-1~deb12u2 3.0.20-1~deb12u2
archive_holds openssl 3.0.22-1~deb12u2 3.0.20-1~deb12u2
choose OpenSSL libssl-dev openssl "3.0.*" 3.0.20-1~deb12u2
expect_equal "outcome" "$(outcome)" "3.0.22-1~deb12u2 cached=no status=0 source=3.0.22-1~deb12u2"
end

begin "the archive cannot be reached: the cached build is reused, and the log says why"
installed libssl-dev 3.0.22-1~deb12u2
apt_knows openssl 3.0.22-1~deb12u2 3.0.21-1~deb12u1 3.0.20-1~deb12u2
touch "${ARCHIVE}/unreachable"
choose OpenSSL libssl-dev openssl "3.0.*" 3.0.20-1~deb12u2
expect_equal "outcome" "$(outcome)" "3.0.20-1~deb12u2 cached=yes status=0 source=none"
expect_equal "log line" "$(said)" "cached build of OpenSSL 3.0.20-1~deb12u2 reused: the archive\
 cannot be reached to look for a newer source (3.0.22-1~deb12u2 of the host's libssl-dev:\
 archive unreachable (Temporary failure resolving 'deb.debian.org'))"
# The older candidates are behind the same archive: not tried one by one.
expect_equal "downloads" "$(downloads)" "dsc openssl=3.0.22-1~deb12u2"
end

begin "nothing fetchable and nothing cached: a failure that names each version and why"
installed libssl-dev 3.0.22-1~deb12u2
apt_knows openssl 3.0.22-1~deb12u2 3.0.20-1~deb12u2
choose OpenSSL libssl-dev openssl "3.0.*" ""
expect_equal "outcome" "$(outcome)" " cached=no status=1 source=none"
expect_equal "log line" "$(said)" "no source of OpenSSL that apt can fetch, and the cache holds\
 no build (3.0.22-1~deb12u2 of the host's libssl-dev: source not in the archive (404 Not Found);\
 3.0.20-1~deb12u2: source not in the archive (404 Not Found))"
end

begin "the archive cannot be reached and nothing is cached: a failure that says so"
installed libssl-dev 3.0.22-1~deb12u2
apt_knows openssl 3.0.22-1~deb12u2
touch "${ARCHIVE}/unreachable"
choose OpenSSL libssl-dev openssl "3.0.*" ""
expect_equal "outcome" "$(outcome)" " cached=no status=1 source=none"
expect_equal "log line" "$(said)" "the archive cannot be reached to fetch a source of OpenSSL, and\
 the cache holds no build (3.0.22-1~deb12u2 of the host's libssl-dev: archive unreachable\
 (Temporary failure resolving 'deb.debian.org'))"
end

begin "candidates: the host's and apt's of the same line, each once, newest first (Debian order)"
apt_knows openssl 3.0.20-1~deb12u2 3.1.0-1 13.0.1-1 3.0.20-1 3.0.9-1 3.0.20-1~deb12u2
expect_equal "candidates" "$(lib_call source_candidates openssl 3.0.19-1~deb12u2 3.0.\*)" \
  "$(printf '%s\n' 3.0.20-1 3.0.20-1~deb12u2 3.0.19-1~deb12u2 3.0.9-1)"
end

# --- Keys and folders ---------------------------------------------------------------------------

begin "the recipe key follows the options, the build steps and the cross compiler"
key="$(lib_call recipe_key no-shared "build() { make; }")"
expect_equal "the same recipe" "$(lib_call recipe_key no-shared "build() { make; }")" "${key}"
[[ "$(lib_call recipe_key no-shared no-dso "build() { make; }")" != "${key}" ]] ||
  fail "an added option keeps the key"
[[ "$(lib_call recipe_key no-shared "build() { make -j1; }")" != "${key}" ]] ||
  fail "other build steps keep the key"
installed g++-mingw-w64-x86-64-posix 12.2.0-14+25.3
[[ "$(lib_call recipe_key no-shared "build() { make; }")" != "${key}" ]] ||
  fail "another cross compiler keeps the key"
end

begin "folder names: the exact source version is in .source-version, the name has no '+' or '~'"
expect_equal "Qt" "$(lib_call cache_folder qt 6.4.2+dfsg-10 0123abcd)" \
  "${GLIDEON_QT_MINGW_CACHE}/qt-6.4.2_dfsg-10-mingw-0123abcd"
expect_equal "OpenSSL" "$(lib_call cache_folder openssl 3.0.20-1~deb12u2 0123abcd)" \
  "${GLIDEON_QT_MINGW_CACHE}/openssl-3.0.20-1_deb12u2-mingw-0123abcd"
end

begin "cached builds: only complete ones whose stamp names the version of their folder"
cached_build openssl 3.0.17-1~deb12u1 0123abcd >/dev/null
cached_build openssl 3.0.20-1~deb12u2 0123abcd >/dev/null
cached_build openssl 3.0.21-1 ffffffff >/dev/null
unfinished="$(cached_build openssl 3.0.22-1~deb12u2 0123abcd)"
rm "${unfinished}/.complete"
# Its name says 3.0.23, its contents another version.
mislabelled="$(cached_build openssl 3.0.23-1~deb12u1 0123abcd)"
echo 3.0.19-1~deb12u2 >"${mislabelled}/.source-version"
# Made by the scripts' older naming scheme: no .source-version.
mkdir -p "${GLIDEON_QT_MINGW_CACHE}/openssl-3.0.24-mingw-0123abcd"
touch "${GLIDEON_QT_MINGW_CACHE}/openssl-3.0.24-mingw-0123abcd/.complete"
expect_equal "versions" "$(lib_call cached_versions openssl 0123abcd)" \
  "$(printf '%s\n' 3.0.20-1~deb12u2 3.0.17-1~deb12u1)"
end

# --- The scripts: queries, reuse and failure ----------------------------------------------------

begin "OpenSSL script: no build, no source: --check and --prefix say so, a build run fails clearly"
installed libssl-dev 3.0.22-1~deb12u2
apt_knows openssl 3.0.22-1~deb12u2
status=0
bash "${repo}/scripts/build-openssl-mingw.sh" --check || status=$?
expect_equal "--check" "${status}" 1
status=0
prefix="$(bash "${repo}/scripts/build-openssl-mingw.sh" --prefix 2>/dev/null)" || status=$?
expect_equal "--prefix" "${status} '${prefix}'" "1 ''"
status=0
log="$(bash "${repo}/scripts/build-openssl-mingw.sh" 2>&1)" || status=$?
expect_equal "build run" "${status}" 1
expect_line "${log}" "build-openssl-mingw.sh: no source of OpenSSL that apt can fetch, and the\
 cache holds no build (3.0.22-1~deb12u2 of the host's libssl-dev: source not in the archive\
 (404 Not Found))"
end

begin "OpenSSL script: after a host upgrade whose source is gone, the cached build is reused"
installed libssl-dev 3.0.20-1~deb12u2
apt_knows openssl 3.0.22-1~deb12u2 3.0.20-1~deb12u2
bash "${repo}/scripts/build-openssl-mingw.sh" >/dev/null 2>&1 || true
# The build run above failed (nothing in the archive) after taking the lock of its recipe.
locks=("${GLIDEON_QT_MINGW_CACHE}"/openssl-mingw-*.lock)
key="${locks[0]##*/openssl-mingw-}"
key="${key%.lock}"
folder="$(cached_build openssl 3.0.20-1~deb12u2 "${key}")"
old_scheme="${GLIDEON_QT_MINGW_CACHE}/openssl-3.0.22-mingw-${key}"
mkdir -p "${old_scheme}"
touch "${old_scheme}/.complete"
installed libssl-dev 3.0.22-1~deb12u2
: >"${ARCHIVE}.calls"
expect_equal "--prefix" "$(bash "${repo}/scripts/build-openssl-mingw.sh" --prefix)" "${folder}"
bash "${repo}/scripts/build-openssl-mingw.sh" --check || fail "--check: not ready"
log="$(bash "${repo}/scripts/build-openssl-mingw.sh" 2>&1)" || fail "build run failed"
expect_equal "printed prefix" "$(tail -n 1 <<<"${log}")" "${folder}"
expect_line "${log}" "==> build-openssl-mingw.sh: cached build of OpenSSL 3.0.20-1~deb12u2 reused:\
 still the newest fetchable (3.0.22-1~deb12u2 of the host's libssl-dev: source not in the\
 archive (404 Not Found))"
expect_line "${log}" "build-openssl-mingw.sh: not used: ${old_scheme} (an older script named it\
 after the host's package version, which need not be the source inside; it can be deleted)"
expect_equal "downloads" "$(downloads)" "dsc openssl=3.0.22-1~deb12u2"
end

begin "Qt script: the cached Qt is chosen and reused; --check wants the QR encoder beside it"
installed qt6-base-dev 6.4.2+dfsg-10
installed libqrcodegencpp-dev 1.8.0-1.1
apt_knows qt6-base 6.4.2+dfsg-10
apt_knows qr-code-generator 1.8.0-1.1
bash "${repo}/scripts/build-qt-mingw.sh" >/dev/null 2>&1 || true
locks=("${GLIDEON_QT_MINGW_CACHE}"/qt-mingw-*.lock)
key="${locks[0]##*/qt-mingw-}"
key="${key%.lock}"
folder="$(cached_build qt 6.4.2+dfsg-10 "${key}")"
: >"${ARCHIVE}.calls"
expect_equal "--prefix" "$(bash "${repo}/scripts/build-qt-mingw.sh" --prefix)" "${folder}"
status=0
bash "${repo}/scripts/build-qt-mingw.sh" --check || status=$?
expect_equal "--check without the QR encoder" "${status}" 1
status=0
log="$(bash "${repo}/scripts/build-qt-mingw.sh" 2>&1)" || status=$?
expect_line "${log}" "==> build-qt-mingw.sh: cached build of Qt 6.4.2+dfsg-10 reused: still the\
 newest fetchable (apt knows no newer source; the host's qt6-base-dev is 6.4.2+dfsg-10)"
# The encoder's source is not in the archive: the run stops there, having fetched only that.
expect_equal "build run" "${status}" 1
expect_line "${log}" "build-qt-mingw.sh: no source of the QR encoder that apt can fetch, and the\
 cache holds no build (1.8.0-1.1 of the host's libqrcodegencpp-dev: source not in the archive\
 (404 Not Found))"
expect_equal "downloads" "$(downloads)" "tarball qr-code-generator=1.8.0-1.1"
end

echo "${passed} passed, ${failed} failed"
[[ "${failed}" -eq 0 ]]
