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
# control frames over ws and wss, Glideon's beside the floor's (the reference connection of
# bench/reference_connection.h, over the same TLS context), per CPU second of the whole process
# (client and server) and of the server's thread alone. Two runs: Google Benchmark's CSV wants
# the same counters on every row.
"${namespace[@]}" bash -c 'ip link set lo up && exec "$@"' bash \
  build/bench/bench/glideon_tls_bench --benchmark_filter=Handshake --benchmark_format=csv \
  >"$results/tls-handshake.csv" 2>"$results/tls.log"
"${namespace[@]}" bash -c 'ip link set lo up && exec "$@"' bash \
  build/bench/bench/glideon_tls_bench --benchmark_filter=Frames --benchmark_format=csv \
  >"$results/tls-frames.csv" 2>>"$results/tls.log"
awk -F, '
  FNR == 1 {
    for (i = 1; i <= NF; i++) {
      column[$i] = i
    }
    next
  }
  { gsub(/"/, "") }
  /TlsHandshakeAndRequest/ { handshake = $column["real_time"] }
  /Frames/ {
    name = $1
    sub(/\/.*/, "", name)
    process[name] = $column["items_per_second"]
    server[name] = $column["\"server_frames_per_cpu_second\""]
    if ($column["label"] != "") {
      label[name] = $column["label"]
    }
  }
  function row(text, glideon, floor) {
    printf "| %-50s | %9.0f | %9.0f | %13.2f |\n", text, glideon, floor, glideon / floor
  }
  END {
    split("BM_FramesOverWs BM_FramesOverWss BM_FloorFramesOverWs BM_FloorFramesOverWss", names, " ")
    for (i in names) {
      if (process[names[i]] == "" || server[names[i]] == "") {
        missing = 1
      }
    }
    if (handshake == "" || missing) {
      print "glideon_tls_bench gave no result: see its output beside the table" > "/dev/stderr"
      exit 1
    }
    printf "\nTLS over wss, negotiated: %s (Glideon), %s (floor)\n\n", \
      label["BM_FramesOverWss"], label["BM_FloorFramesOverWss"]
    printf "| %-50s | %9s | %9s | %13s |\n", "TLS on the same port", "Glideon", "floor", "Glideon/floor"
    printf "|%s|%s|%s|%s|\n", "----------------------------------------------------", \
      "----------:", "----------:", "--------------:"
    printf "| %-50s | %9.2f | %9s | %13s |\n", "https handshake and one request (ms)", handshake, "-", "-"
    row("control frames per CPU second of the process, ws", \
      process["BM_FramesOverWs"], process["BM_FloorFramesOverWs"])
    row("control frames per CPU second of the process, wss", \
      process["BM_FramesOverWss"], process["BM_FloorFramesOverWss"])
    row("control frames per CPU second of the server, ws", \
      server["BM_FramesOverWs"], server["BM_FloorFramesOverWs"])
    row("control frames per CPU second of the server, wss", \
      server["BM_FramesOverWss"], server["BM_FloorFramesOverWss"])
    printf "| %-50s | %9.2f | %9.2f | %13s |\n", "wss/ws, per CPU second of the process", \
      process["BM_FramesOverWss"] / process["BM_FramesOverWs"], \
      process["BM_FloorFramesOverWss"] / process["BM_FloorFramesOverWs"], "-"
  }' "$results/tls-handshake.csv" "$results/tls-frames.csv" | tee -a "$results/table.md"
