#!/usr/bin/env bash
# Runs a test command apart from everything else on this machine: in a network namespace of
# its own (its own loopback, so port 8080 is free whatever else listens on it, and nothing it
# starts is reachable from outside; a LAN address 192.168.77.2 on a veth pair, as a PC on a
# home network has, for the connection URL), with a fresh XDG_RUNTIME_DIR, XDG_CONFIG_HOME and HOME,
# removed afterwards. So a Glideon the test starts never meets the user's own Glideon (its
# single-instance socket, its settings and keys, its port) nor another test run's.
#
#   run-isolated.sh COMMAND [ARGUMENT...]
#
# Needs root or unprivileged user namespaces. Where neither is available, the command runs
# with the fresh folders only, after a line saying that the port is shared.
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "run-isolated.sh: no command given" >&2
  exit 2
fi
# A script already running apart (the Windows tests start the Node tests) stays where it is:
# its Xvfb and Wine listen in this namespace.
if [[ "${GLIDEON_ISOLATED:-}" == 1 ]]; then
  exec "$@"
fi
export GLIDEON_ISOLATED=1

folder="$(mktemp -d "${TMPDIR:-/tmp}/glideon-test-XXXXXX")"
trap 'rm -rf "${folder}"' EXIT
mkdir -m 0700 "${folder}/run" "${folder}/config" "${folder}/home"
export XDG_RUNTIME_DIR="${folder}/run" XDG_CONFIG_HOME="${folder}/config" HOME="${folder}/home"

# As root a new network namespace is ours to make; otherwise a user namespace (in which this
# user is root) holds it.
namespace=(unshare --net)
if [[ "$(id -u)" -ne 0 ]]; then
  namespace=(unshare --map-root-user --net)
fi
if ! "${namespace[@]}" true 2>/dev/null; then
  echo "run-isolated.sh: cannot make a network namespace here (${namespace[*]} failed);" \
    "the test shares this machine's port 8080" >&2
  status=0
  "$@" || status=$?
  exit "${status}"
fi
status=0
"${namespace[@]}" bash -c '
  ip link set lo up &&
  ip link add eth0 type veth peer name eth1 &&
  ip addr add 192.168.77.2/24 dev eth0 &&
  ip link set eth0 up && ip link set eth1 up &&
  exec "$@"' run-isolated "$@" || status=$?
exit "${status}"
