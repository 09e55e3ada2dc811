# shellcheck shell=bash
# Sourced by the scripts that cross-build a library for MinGW-w64 once per machine
# (build-qt-mingw.sh, build-openssl-mingw.sh): the cache that holds the results, the choice of
# the Debian source package each is built from, and its fetching.
#
# The cache root is ${GLIDEON_QT_MINGW_CACHE:-/var/cache/glideon}. Each build lives in a folder
# named after what is inside it, <name>-<source version>-mingw-<recipe key>: the Debian version of
# the source actually built, and a hash of everything else that shapes the result (the build
# options, the build steps, the toolchain file and the cross compiler's packages). A folder counts
# only once its stamp .complete is written, last, and when its .source-version names the version
# in its name; folders of an older naming scheme, which followed the host's package version
# whatever source was built, have no .source-version and are never used.
#
# Which source: Debian's archive keeps only the newest build of each release, so the host's
# version may be gone from it, or apt's lists may name a version the archive no longer (or not
# yet) serves. The candidates are the host's version and the versions apt knows of the same
# upstream line, tried newest first; the first one apt can fetch is built, unless the cache
# already holds a build at least as new: that one is reused (with nothing fetched when apt knows
# no newer version), as it is when the archive cannot be reached.
#
#   host_source_version PKG WHAT   the source version of installed Debian package PKG; stops
#                                  the script (exit code 2) when WHAT is not installed
#   recipe_key PART...             the hash that names a recipe: the parts given (options, the
#                                  build steps), the toolchain file and the cross compiler
#   cache_folder NAME VERSION KEY  the folder of that build (with NAME work-<name>: the folder
#                                  it is built in)
#   cached_versions NAME KEY       the source versions of the complete builds of that recipe in
#                                  the cache, newest first
#   find_cached_build NAME KEY     sets cached (those versions) and prefix (the folder of the
#                                  newest, empty when there is none)
#   note_unused_builds NAME        names the folders of the older scheme that are left unused
#   same_upstream_pattern VERSION  a glob for the Debian versions of VERSION's upstream version
#                                  (6.4.2+dfsg-10: 6.4.2[+-]*)
#   same_series_pattern VERSION    a glob for the versions of VERSION's upstream series
#                                  (3.0.19-1~deb12u2: 3.0.*)
#   source_candidates PKG HOST PATTERN   the versions of source package PKG to try, newest
#                                  first: HOST and those apt knows that match PATTERN (a glob)
#   choose_source LABEL HOST_PACKAGE HOST CACHED FETCH CANDIDATE...   picks the version to use
#                                  and says why (see there)
#   answer_query ARG               handles the scripts' --prefix and --check (needs ${prefix},
#                                  empty when the cache holds no build, and a function `ready`);
#                                  returns for no argument
#   cache_lock NAME                takes the machine-wide lock NAME.lock in the cache root (waits
#                                  for another build of the same recipe), creating the root
#   ensure_source_entries PKG      adds deb-src entries for Debian's archives when apt knows no
#                                  source of PKG
#   fetch_source PKG VER WORK      unpacks Debian's source package PKG=VER, with Debian's
#                                  patches, into WORK/source; returns 1 (reason in
#                                  ${fetch_failure}) when apt cannot fetch all of it
#   fetch_upstream_source PKG VER WORK   the same with only the upstream tarball of PKG=VER
# shellcheck disable=SC2154  # stage_script: set by stages.sh
# shellcheck disable=SC2034  # chosen_*, cached, prefix: read by the sourcing scripts

mingw_cache_root="${GLIDEON_QT_MINGW_CACHE:-/var/cache/glideon}"
mingw_toolchain="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/cmake/toolchains/mingw-w64-x86_64-posix.cmake"
# The packages whose versions shape what the toolchain makes: the compilers, binutils and the
# MinGW-w64 run-time headers and libraries.
mingw_toolchain_packages=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev
)
# shellcheck disable=SC2034  # used by the sourcing scripts
mingw_jobs="${GLIDEON_QT_MINGW_JOBS:-$(nproc)}"

sudo_cmd=()
if [[ "$(id -u)" -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

host_source_version() {
  local state
  state="$(dpkg-query -W -f='${db:Status-Status} ${source:Version}' "$1" 2>/dev/null || true)"
  if [[ "${state}" != "installed "?* ]]; then
    echo "${stage_script}: $2 (Debian package $1) is not installed" >&2
    exit 2
  fi
  echo "${state#installed }"
}

recipe_key() {
  local toolchain
  if ! toolchain="$(dpkg-query -W -f='${db:Status-Status} ${Package} ${Version}\n' \
    "${mingw_toolchain_packages[@]}" 2>/dev/null)" || grep -qv '^installed ' <<<"${toolchain}"; then
    echo "${stage_script}: the MinGW-w64 toolchain (${mingw_toolchain_packages[*]}) is not" \
      "installed: bash scripts/install-deps.sh test" >&2
    exit 2
  fi
  {
    printf '%s\n' "$@"
    cat "${mingw_toolchain}"
    echo "${toolchain}"
  } | sha256sum | cut -c1-12
}

cache_folder() {
  # Characters of Debian versions that build tools misread in a path ('+' in CMake's regular
  # expressions, '~') become '_'; .source-version holds the exact version.
  echo "${mingw_cache_root}/$1-${2//[^A-Za-z0-9.-]/_}-mingw-$3"
}

# Reads versions, one a line; prints each once, newest first by Debian's ordering.
newest_first() {
  local version sorted=() next placed entry
  while IFS= read -r version; do
    [[ -n "${version}" ]] || continue
    next=()
    placed=no
    for entry in "${sorted[@]}"; do
      if [[ "${placed}" == no && "${entry}" == "${version}" ]]; then
        placed=yes
      elif [[ "${placed}" == no ]] && dpkg --compare-versions "${version}" gt "${entry}"; then
        next+=("${version}")
        placed=yes
      fi
      next+=("${entry}")
    done
    [[ "${placed}" == yes ]] || next+=("${version}")
    sorted=("${next[@]}")
  done
  if [[ "${#sorted[@]}" -gt 0 ]]; then
    printf '%s\n' "${sorted[@]}"
  fi
}

cached_versions() {
  local folder version
  for folder in "${mingw_cache_root}/$1"-*-mingw-"$2"; do
    [[ -f "${folder}/.complete" && -f "${folder}/.source-version" ]] || continue
    version="$(<"${folder}/.source-version")"
    # A folder whose stamp names another version than its name is not trusted.
    if [[ "${folder}" == "$(cache_folder "$1" "${version}" "$2")" ]]; then
      echo "${version}"
    fi
  done | newest_first
}

find_cached_build() {
  mapfile -t cached < <(cached_versions "$1" "$2")
  prefix=""
  if [[ "${#cached[@]}" -gt 0 ]]; then
    prefix="$(cache_folder "$1" "${cached[0]}" "$2")"
  fi
}

note_unused_builds() {
  local folder
  for folder in "${mingw_cache_root}/$1"-*-mingw-*; do
    if [[ -f "${folder}/.complete" && ! -f "${folder}/.source-version" ]]; then
      echo "${stage_script}: not used: ${folder} (an older script named it after the host's" \
        "package version, which need not be the source inside; it can be deleted)" >&2
    fi
  done
}

source_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p'
}

same_upstream_pattern() {
  echo "${1%%[+-]*}[+-]*"
}

same_series_pattern() {
  local upstream="${1%%[+-]*}"
  echo "${upstream%.*}.*"
}

source_candidates() {
  local version
  {
    echo "$2"
    while IFS= read -r version; do
      # shellcheck disable=SC2053  # $3 is a glob
      if [[ "${version}" == $3 ]]; then echo "${version}"; fi
    done < <(source_versions "$1")
  } | newest_first
}

# choose_source LABEL HOST_PACKAGE HOST CACHED FETCH CANDIDATE...
# Picks the source to use: the first CANDIDATE (given newest first) that the command FETCH can
# fetch (called as FETCH VERSION; on failure it sets fetch_failure to the reason), unless the
# newest build in the cache, CACHED (empty for none), is at least as new: then that build is
# reused without fetching. When the archive cannot be reached, the cached build is reused too.
# Sets chosen_version, chosen_cached (yes or no) and chosen_line, which names the version and
# why it was chosen; returns 1 (chosen_line then says why nothing can be used) when there is
# neither a source to build nor a cached build.
choose_source() {
  local label="$1" host_package="$2" host="$3" newest_cached="$4" fetch="$5"
  shift 5
  local candidate skipped=() host_named=no unreachable=no
  chosen_version=""
  chosen_cached=no
  for candidate in "$@"; do
    if [[ -n "${newest_cached}" ]] &&
      ! dpkg --compare-versions "${candidate}" gt "${newest_cached}"; then
      break
    fi
    fetch_failure="source not fetchable"
    if "${fetch}" "${candidate}"; then
      chosen_version="${candidate}"
      if [[ "${candidate}" == "${host}" ]]; then
        skipped+=("the version of the host's ${host_package}")
      elif [[ "${host_named}" == no ]]; then
        skipped+=("the host's ${host_package} is ${host}")
      fi
      chosen_line="${label} ${candidate}: the newest source apt can fetch"
      chosen_line+=" ($(join_reasons "${skipped[@]}"))"
      return 0
    fi
    if [[ "${candidate}" == "${host}" ]]; then
      skipped+=("${candidate} of the host's ${host_package}: ${fetch_failure}")
      host_named=yes
    else
      skipped+=("${candidate}: ${fetch_failure}")
    fi
    if [[ "${fetch_failure}" == "archive unreachable"* ]]; then
      # The older candidates are behind the same archive.
      unreachable=yes
      break
    fi
  done
  if [[ -n "${newest_cached}" ]]; then
    chosen_version="${newest_cached}"
    chosen_cached=yes
    chosen_line="cached build of ${label} ${newest_cached} reused: "
    if [[ "${unreachable}" == yes ]]; then
      chosen_line+="the archive cannot be reached to look for a newer source"
    else
      chosen_line+="still the newest fetchable"
    fi
    if [[ "${#skipped[@]}" -eq 0 ]]; then
      skipped+=("apt knows no newer source; the host's ${host_package} is ${host}")
    fi
    chosen_line+=" ($(join_reasons "${skipped[@]}"))"
    return 0
  fi
  if [[ "${#skipped[@]}" -eq 0 ]]; then
    chosen_line="apt knows no source of ${label} to build, and the cache holds no build"
  elif [[ "${unreachable}" == yes ]]; then
    chosen_line="the archive cannot be reached to fetch a source of ${label}, and the cache"
    chosen_line+=" holds no build ($(join_reasons "${skipped[@]}"))"
  else
    chosen_line="no source of ${label} that apt can fetch, and the cache holds no build"
    chosen_line+=" ($(join_reasons "${skipped[@]}"))"
  fi
  return 1
}

join_reasons() {
  local joined="$1" reason
  shift
  for reason in "$@"; do joined+="; ${reason}"; done
  echo "${joined}"
}

answer_query() {
  case "${1:-}" in
    --prefix)
      if [[ -z "${prefix}" ]]; then
        echo "${stage_script}: the cache (${mingw_cache_root}) holds no build of this recipe yet:" \
          "run ${stage_script} without an argument" >&2
        exit 1
      fi
      echo "${prefix}"
      exit 0
      ;;
    --check)
      ready
      exit
      ;;
    "") ;;
    *)
      echo "${stage_script}: unknown option '$1' (--prefix or --check)" >&2
      exit 2
      ;;
  esac
}

cache_lock() {
  stage "Taking the cache's build lock (${mingw_cache_root}/$1.lock)"
  # The cache folder belongs to whoever builds (CI may run as a user without write access to /var).
  if ! mkdir -p "${mingw_cache_root}" 2>/dev/null || [[ ! -w "${mingw_cache_root}" ]]; then
    "${sudo_cmd[@]}" mkdir -p "${mingw_cache_root}"
    "${sudo_cmd[@]}" chown "$(id -u):$(id -g)" "${mingw_cache_root}"
  fi
  # One build at a time per recipe; a second caller waits and then finds the result.
  exec 9>"${mingw_cache_root}/$1.lock"
  flock 9
}

ensure_source_entries() {
  if ! command -v dpkg-source >/dev/null; then
    stage "Installing dpkg-dev, which unpacks source packages"
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" \
      apt-get install -y --no-install-recommends dpkg-dev
  fi
  [[ -z "$(source_versions "$1")" ]] || return 0
  stage "Adding deb-src entries for Debian's archive and its security archive (where the" \
    "versions of security updates are): /etc/apt/sources.list.d/glideon-deb-src.sources"
  local codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME}")"
  "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/glideon-deb-src.sources >/dev/null <<SOURCES
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${codename} ${codename}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: ${codename}-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  # Offline, a build in the cache may still do.
  "${sudo_cmd[@]}" apt-get update ||
    echo "${stage_script}: apt could not refresh its lists (above)" >&2
}

# Gets PKG=VER's source files into WORK/fetch with apt (its output is shown and kept in
# WORK/fetch.log); extra arguments go to apt-get source.
apt_fetch() {
  local package="$1" version="$2" work="$3"
  shift 3
  rm -rf "${work}/fetch"
  mkdir -p "${work}/fetch"
  # Run as root, apt downloads as its sandbox user (_apt), which must be able to write the
  # folder; otherwise it warns and downloads as root. That user gets the folder, nobody else.
  if [[ "$(id -u)" -eq 0 ]]; then
    local sandbox_user
    eval "$(apt-config shell sandbox_user APT::Sandbox::User)"
    if [[ -n "${sandbox_user:-}" ]] && id -u "${sandbox_user}" >/dev/null 2>&1; then
      chown "${sandbox_user}" "${work}/fetch"
    fi
  fi
  (cd "${work}/fetch" && apt-get source "$@" "${package}=${version}") 2>&1 |
    tee "${work}/fetch.log" >&2
}

# Why apt could not fetch, from its output in $1.
fetch_failure_of() {
  if grep -q ' 404 ' "$1"; then
    echo "source not in the archive (404 Not Found)"
  elif grep -qi "can not find version\|unable to find a source package" "$1"; then
    echo "unknown to apt's package lists"
  elif grep -qiE "could not resolve|temporary failure resolving|(could not|unable to) connect|\
connection (failed|timed out|refused)|network is unreachable" "$1"; then
    echo "archive unreachable ($(grep -iE -m 1 "resolv|connect|unreachable" "$1" | sed 's/^ *//'))"
  else
    echo "apt could not fetch it ($(grep -m 1 '^E: ' "$1" || echo "no message"))"
  fi
}

fetch_source() {
  local package="$1" version="$2" work="$3"
  if [[ -f "${work}/source/.fetched" ]]; then
    stage "Using the source of ${package} ${version} fetched before (${work}/source)"
    return 0
  fi
  stage "Fetching and unpacking Debian's source of ${package} ${version}"
  mkdir -p "${work}"
  # The .dsc first (a few kB): when the archive has dropped a version, that is what is missing,
  # and the tarballs need not be downloaded to find out.
  if ! apt_fetch "${package}" "${version}" "${work}" --download-only --dsc-only ||
    ! apt_fetch "${package}" "${version}" "${work}"; then
    fetch_failure="$(fetch_failure_of "${work}/fetch.log")"
    rm -rf "${work}"
    return 1
  fi
  # Called as a condition, where a failing command does not stop the script: each step checks.
  rm -rf "${work}/source"
  if ! mv "${work}/fetch/${package}-${version%%-*}"/ "${work}/source"; then
    fetch_failure="apt unpacked no folder ${package}-${version%%-*}"
    return 1
  fi
  touch "${work}/source/.fetched" && rm -rf "${work}/fetch" "${work}/fetch.log"
}

# For sources whose Debian part holds packaging only; apt checks the tarball against the
# archive's signed hashes.
fetch_upstream_source() {
  local package="$1" version="$2" work="$3"
  stage "Fetching the upstream source of ${package} ${version}"
  mkdir -p "${work}"
  local status=0
  apt_fetch "${package}" "${version}" "${work}" --download-only || status=$?
  local tarball
  tarball="$(find "${work}/fetch" -maxdepth 1 -name "${package}_${version%%-*}.orig.tar.*" |
    head -n 1)"
  if [[ -z "${tarball}" ]]; then
    fetch_failure="$(fetch_failure_of "${work}/fetch.log")"
    rm -rf "${work}"
    return 1
  fi
  if [[ "${status}" -ne 0 ]]; then
    # Only the upstream tarball is used, and apt has checked it: a missing Debian part (the
    # packaging) does not matter.
    echo "${stage_script}: apt could not fetch all of ${package} ${version} (above), but the" \
      "upstream tarball that is used is complete: ${tarball##*/}" >&2
  fi
  rm -rf "${work}/source"
  if ! mkdir -p "${work}/source" ||
    ! tar -xf "${tarball}" -C "${work}/source" --strip-components=1; then
    fetch_failure="could not unpack ${tarball##*/}"
    return 1
  fi
  rm -rf "${work}/fetch" "${work}/fetch.log"
}
