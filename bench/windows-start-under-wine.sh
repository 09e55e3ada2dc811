#!/usr/bin/env bash
# Time from start to window, and the program's resident memory once the window is up, of one or
# more Windows builds of the desktop app under Wine, on a private Xvfb with a Wine prefix of its
# own (made once, outside the timing). Each build is started once to warm the page cache, then
# ROUNDS times (default 5), the builds taking turns; the table gives the median and the range. The app binds TCP port
# 8080: run it where that port is free, e.g. in a private network namespace.
#
#   bash bench/windows-start-under-wine.sh [--rounds N] NAME=PATH/glideon.exe ...
#   e.g. release=build/mingw-release/src/app/glideon.exe debug=build/mingw/src/app/glideon.exe
set -euo pipefail

rounds=5
if [[ "${1:-}" == --rounds ]]; then
  rounds="${2:?--rounds N}"
  shift 2
fi
if [[ $# -eq 0 ]]; then
  echo "usage: $0 [--rounds N] NAME=PATH/glideon.exe ..." >&2
  exit 2
fi

if [[ "${GLIDEON_IN_XVFB:-}" != 1 ]]; then
  export GLIDEON_IN_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --rounds "${rounds}" "$@"
fi

wine="$(command -v wine64 || echo /usr/lib/wine/wine64)"
wineserver="$(dirname "$(readlink -f "${wine}")")/wineserver"
[[ -x "${wineserver}" ]] || wineserver="$(command -v wineserver)"
WINEPREFIX="$(mktemp -d /tmp/glideon-bench-wine.XXXXXX)"
export WINEPREFIX WINEDEBUG=-all LC_ALL=C.UTF-8
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d;winemenubuilder.exe=d"
trap '"${wineserver}" -k >/dev/null 2>&1 || true; rm -rf "${WINEPREFIX}"' EXIT
# The prefix's server and services stay up between rounds, as a desktop's would.
"${wineserver}" -p
"${wine}" wineboot -i >/dev/null 2>&1

now_ms() { date +%s%3N; }

# The processes Wine runs the program in: their first argument is the .exe's path (this
# script's own first argument is its shell).
program_pids() {
  local proc first
  for proc in /proc/[0-9]*; do
    first="$({ tr '\0' '\n' <"${proc}/cmdline" | head -n 1; } 2>/dev/null || true)"
    if [[ "${first,,}" == *glideon.exe ]]; then
      echo "${proc#/proc/}"
    fi
  done
}

# One start: milliseconds until a visible window named Glideon exists, then the resident set
# (kB) of the program's process two seconds later, when start-up work has settled.
measure() {
  local exe="$1" started pid window_ms rss
  started="$(now_ms)"
  "${wine}" "${exe}" >/dev/null 2>&1 &
  pid=$!
  until xdotool search --onlyvisible --name '^Glideon$' >/dev/null 2>&1; do
    if ! kill -0 "${pid}" 2>/dev/null; then
      echo "windows-start-under-wine.sh: ${exe} ended before showing its window" >&2
      return 1
    fi
    sleep 0.02
  done
  window_ms=$(($(now_ms) - started))
  sleep 2
  rss="$(for program in $(program_pids); do
    awk '/^VmRSS:/ { print $2 }' "/proc/${program}/status"
  done | sort -n | tail -n 1)"
  for program in $(program_pids) "${pid}"; do kill -KILL "${program}" 2>/dev/null || true; done
  wait "${pid}" 2>/dev/null || true
  while xdotool search --onlyvisible --name '^Glideon$' >/dev/null 2>&1; do sleep 0.05; done
  echo "${window_ms} ${rss:-0}"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
range() { sort -n | awk 'NR == 1 { lo = $1 } { hi = $1 } END { print lo "–" hi }'; }

# Rounds alternate between the builds, so that a busy moment of the machine falls on each alike.
declare -A exes samples
names=()
for entry in "$@"; do
  names+=("${entry%%=*}")
  exes["${entry%%=*}"]="$(readlink -f "${entry#*=}")"
  measure "${exes["${entry%%=*}"]}" >/dev/null
done
for _ in $(seq "${rounds}"); do
  for name in "${names[@]}"; do
    samples["${name}"]+="$(measure "${exes["${name}"]}")"$'\n'
  done
done

echo "| build | size (MiB) | start to window, median (ms) | range (ms) | RSS, median (MiB) |"
echo "|---|---|---|---|---|"
for name in "${names[@]}"; do
  runs="$(sed '/^$/d' <<<"${samples["${name}"]}")"
  size_mb="$(awk -v b="$(stat -c %s "${exes["${name}"]}")" 'BEGIN { printf "%.1f", b / 1048576 }')"
  rss_mb="$(cut -d' ' -f2 <<<"${runs}" | median | awk '{ printf "%.0f", $1 / 1024 }')"
  echo "| ${name} | ${size_mb} | $(cut -d' ' -f1 <<<"${runs}" | median) |" \
    "$(cut -d' ' -f1 <<<"${runs}" | range) | ${rss_mb} |"
done
