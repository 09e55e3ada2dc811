#!/usr/bin/env bash
# Builds the release benchmarks (preset `bench`) and prints one table: Glideon beside a
# reference server and the bare X server, every row measured in this run. The servers run in a
# private network namespace (port 8080 is fixed) on a private Xvfb; needs root or unprivileged
# user namespaces. Options go to glideon_system_bench: --idle-seconds N (default 60),
# --frames N (throughput frames per round, default 1048576).
#
#   bash bench/run.sh [--idle-seconds N] [--frames N]
set -euo pipefail
cd "$(dirname "$0")/.."

if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
  export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
fi
cmake --preset bench >/dev/null
cmake --build --preset bench --target glideon glideon_reference_server glideon_system_bench \
  glideon_tls_bench

results="build/bench/results/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$results"
echo "Results and the servers' logs: $results" >&2

namespace=(unshare -n)
if [ "$(id -u)" -ne 0 ]; then
  namespace=(unshare -r -n)
fi
# The product picks its LAN address from a non-loopback interface, hence the veth pair.
"${namespace[@]}" bash -c '
  ip link set lo up &&
  ip link add eth0 type veth peer name eth1 &&
  ip addr add 192.0.2.2/24 dev eth0 &&
  ip link set eth0 up && ip link set eth1 up &&
  exec "$@"' bash \
  build/bench/bench/glideon_system_bench build/bench/src/app/glideon \
  build/bench/bench/glideon_reference_server "$results" "$@" | tee "$results/table.md"

# What TLS costs on the same port, in the same run: a full handshake with one request, and
# control frames over wss beside ws (per CPU second of the whole process, client and server).
"${namespace[@]}" bash -c 'ip link set lo up && exec "$@"' bash \
  build/bench/bench/glideon_tls_bench --benchmark_format=csv \
  >"$results/tls.csv" 2>"$results/tls.log"
awk -F, '
  $1 ~ /TlsHandshakeAndRequest/ { handshake = $3 }
  $1 ~ /FramesOverWs\// { ws = $7 }
  $1 ~ /FramesOverWss\// { wss = $7 }
  END {
    if (handshake == "" || ws == "" || wss == "") {
      print "glideon_tls_bench gave no result: see its output beside the table" > "/dev/stderr"
      exit 1
    }
    printf "\n| %-43s | %9s |\n", "TLS on the same port", "value"
    printf "|%s|%s|\n", "---------------------------------------------", "----------:"
    printf "| %-43s | %9.2f |\n", "https handshake and one request (ms)", handshake
    printf "| %-43s | %9.0f |\n", "control frames per CPU second, ws", ws
    printf "| %-43s | %9.0f |\n", "control frames per CPU second, wss", wss
    printf "| %-43s | %9.2f |\n", "wss/ws", wss / ws
  }' "$results/tls.csv" | tee -a "$results/table.md"
