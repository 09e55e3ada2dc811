# shellcheck shell=bash
# Sourced by the scripts that cross-build a library for MinGW-w64 once per machine
# (build-qt-mingw.sh, build-openssl-mingw.sh): the cache that holds the results, and Debian's
# source packages they are built from.
#
# The cache root is ${GLIDEON_QT_MINGW_CACHE:-/var/cache/glideon}; each build lives in a folder
# of its own, named after its version and a hash of its options, and counts as finished only
# once its stamp file is written, last.
#
#   host_package_version PKG WHAT  the installed version of Debian package PKG; stops the script
#                                  (exit code 2) when WHAT is not installed
#   cache_key VERSION OPTION...    the hash that names a build: the Debian version it follows,
#                                  its options and the toolchain file
#   answer_query ARG               handles the scripts' --prefix and --check (needs ${prefix}
#                                  and a function `ready`); returns for no argument
#   cache_lock NAME                takes the machine-wide lock NAME.lock in the cache root (waits
#                                  for another build of the same folder), creating the root
#   fetch_source PKG VER DIR       unpacks Debian's source package PKG=VER, with Debian's patches;
#                                  returns 1 when apt cannot fetch all of it
#   fetch_upstream_source PKG VER DIR   unpacks only the upstream tarball of PKG=VER
#   source_versions PKG            the versions of source package PKG that apt knows, newest first
#
# The fetch functions work in the folder ${work}, which the caller sets, and need stages.sh.
# shellcheck disable=SC2154  # work and stage_script: set by the sourcing script and stages.sh

mingw_cache_root="${GLIDEON_QT_MINGW_CACHE:-/var/cache/glideon}"
mingw_toolchain="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)/cmake/toolchains/mingw-w64-x86_64-posix.cmake"
# shellcheck disable=SC2034  # used by the sourcing scripts
mingw_jobs="${GLIDEON_QT_MINGW_JOBS:-$(nproc)}"

sudo_cmd=()
if [[ "$(id -u)" -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

host_package_version() {
  local version
  version="$(dpkg-query -W -f='${Version}' "$1" 2>/dev/null || true)"
  if [[ -z "${version}" ]]; then
    echo "${stage_script}: $2 (Debian package $1) is not installed" >&2
    exit 2
  fi
  echo "${version}"
}

cache_key() {
  {
    echo "$1"
    shift
    printf '%s\n' "$@"
    cat "${mingw_toolchain}"
  } | sha256sum | cut -c1-12
}

answer_query() {
  case "${1:-}" in
    --prefix)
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
  # One build at a time per folder; a second caller waits and then finds the result.
  exec 9>"${mingw_cache_root}/$1.lock"
  flock 9
}

source_versions() {
  apt-cache showsrc "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -Vru
}

# Makes sure apt can fetch the source package $1 (version $2), adding deb-src entries for
# Debian's archive and its security archive (where the versions of security updates are) when
# there are none.
ensure_source_entry() {
  local probe
  if ! probe="$(apt-get source --print-uris "$1=$2" 2>&1)"; then
    printf '%s\n' "${probe}" >&2
    stage "Adding deb-src entries for Debian's archives" \
      "(/etc/apt/sources.list.d/glideon-deb-src.sources)"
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
    "${sudo_cmd[@]}" apt-get update
  fi
  if ! command -v dpkg-source >/dev/null; then
    stage "Installing dpkg-dev, which unpacks source packages"
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" \
      apt-get install -y --no-install-recommends dpkg-dev
  fi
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
}

fetch_source() {
  stage "Fetching and unpacking Debian's source of $1 $2"
  ensure_source_entry "$1" "$2"
  (cd "${work}/fetch" && apt-get source "$1=$2") || return 1
  rm -rf "$3"
  mv "${work}/fetch/$1-${2%%-*}"/ "$3" || return 1
  rm -rf "${work}/fetch"
}

# For sources whose Debian part holds packaging only; apt checks the tarball against the
# archive's signed hashes.
fetch_upstream_source() {
  stage "Fetching the upstream source of $1 $2"
  ensure_source_entry "$1" "$2"
  local status=0
  (cd "${work}/fetch" && apt-get source --download-only "$1=$2") || status=$?
  local tarball
  tarball="$(find "${work}/fetch" -maxdepth 1 -name "$1_${2%%-*}.orig.tar.*" | head -n 1)"
  if [[ -z "${tarball}" ]]; then
    stage_fail "could not fetch the upstream source of $1 $2 (apt's message above)"
  fi
  if [[ "${status}" -ne 0 ]]; then
    # Only the upstream tarball is used, and apt has checked it: a missing Debian part (the
    # packaging) does not matter.
    echo "${stage_script}: apt could not fetch all of $1 $2 (above), but the upstream tarball" \
      "that is used is complete: ${tarball##*/}" >&2
  fi
  rm -rf "$3"
  mkdir -p "$3"
  tar -xf "${tarball}" -C "$3" --strip-components=1
  rm -rf "${work}/fetch"
}
