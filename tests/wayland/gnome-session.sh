#!/usr/bin/env bash
# The clean-up and the readiness checks are reached through trap and wait_for only.
# shellcheck disable=SC2317
# Runs one command inside a private headless GNOME Wayland session: mutter with a virtual
# monitor and the real xdg-desktop-portal with its GNOME back end, on a session bus and runtime
# folder of their own. Tears everything down afterwards and exits with the command's status.
#
#   gnome-session.sh [--size WxH] [--timeout SECONDS] [--] COMMAND [ARG...]
#
# The command sees WAYLAND_DISPLAY, DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR,
# XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=GNOME, no DISPLAY, and GNOME_SESSION_LOGS: the
# folder of mutter.log, portal.log and portal-gnome.log. XDG_CONFIG_HOME and the other XDG
# folders are the session's own, so nothing is written to the caller's.
#
# Exit status: the command's; 77 when a program of the session is not installed (ctest counts
# that as skipped); 125 when the session could not be started.
set -u -o pipefail

size=1280x800
timeout=30
while [ $# -gt 0 ]; do
    case $1 in
        --size) size=$2; shift 2 ;;
        --timeout) timeout=$2; shift 2 ;;
        --) shift; break ;;
        -*) echo "gnome-session: unknown option $1" >&2; exit 125 ;;
        *) break ;;
    esac
done
if [ $# -eq 0 ]; then
    echo "usage: $0 [--size WxH] [--timeout SECONDS] [--] COMMAND [ARG...]" >&2
    exit 125
fi

for tool in mutter dbus-daemon gdbus gsettings /usr/libexec/dconf-service \
    /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gnome; do
    if ! command -v "$tool" >/dev/null; then
        echo "gnome-session: $tool is not installed (scripts/install-deps.sh test installs it)" >&2
        exit 77
    fi
done

say() { echo "gnome-session: $*" >&2; }
t0=$(date +%s%N)
elapsed() { awk -v a="$t0" -v b="$(date +%s%N)" 'BEGIN { printf "%.2f", (b - a) / 1e9 }'; }

root=$(mktemp -d "${TMPDIR:-/tmp}/glideon-gnome-session.XXXXXX") || exit 125
chmod 700 "$root"
mkdir -p "$root/run" "$root/config" "$root/data" "$root/cache" "$root/state" "$root/logs" \
    "$root/services"
chmod 700 "$root/run"
logs=$root/logs

pids=()  # in start order
bus_pid=
command_pid=

# A child that exited but was not reaped yet counts as gone.
wait_gone() { # pid seconds
    local deadline=$(($(date +%s) + $2))
    while kill -0 "$1" 2>/dev/null; do
        [ "$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null)" = Z ] && return 0
        [ "$(date +%s)" -ge "$deadline" ] && return 1
        sleep 0.05
    done
}

stop() { # pid
    kill -TERM "$1" 2>/dev/null
    wait_gone "$1" 5 || kill -KILL "$1" 2>/dev/null
}

cleanup() {
    local status=$? i
    trap - EXIT INT TERM HUP
    [ -n "$command_pid" ] && stop "$command_pid"
    # The portal's front end first, the bus last: each goes before what it depends on.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill -TERM "${pids[i]}" 2>/dev/null
    done
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        wait_gone "${pids[i]}" 5 || kill -KILL "${pids[i]}" 2>/dev/null
    done
    [ -n "$bus_pid" ] && stop "$bus_pid"
    wait 2>/dev/null
    say "stopped at $(elapsed) s"
    if [ "$status" -ne 0 ]; then
        for f in "$logs"/*.log; do
            [ -s "$f" ] || continue
            echo "---- last lines of $(basename "$f") ----" >&2
            tail -n 20 "$f" >&2
        done
    fi
    rm -rf "$root"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Polls CONDITION every 50 ms until it holds; fails when PID dies first or the time-out passes.
wait_for() { # what pid condition...
    local what=$1 pid=$2 deadline=$(($(date +%s) + timeout))
    shift 2
    until "$@"; do
        if ! kill -0 "$pid" 2>/dev/null; then
            say "$what exited before it was ready"
            return 1
        fi
        if [ "$(date +%s)" -ge "$deadline" ]; then
            say "$what not ready after $timeout s"
            return 1
        fi
        sleep 0.05
    done
}

has_owner() {
    [ "$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
        --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null)" = "(true,)" ]
}

portal_answers() {
    gdbus call --session --dest org.freedesktop.portal.Desktop \
        --object-path /org/freedesktop/portal/desktop \
        --method org.freedesktop.DBus.Properties.Get \
        org.freedesktop.portal.RemoteDesktop version >/dev/null 2>&1
}

unset DISPLAY WAYLAND_SOCKET DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
export XDG_RUNTIME_DIR=$root/run XDG_CONFIG_HOME=$root/config XDG_DATA_HOME=$root/data \
    XDG_CACHE_HOME=$root/cache XDG_STATE_HOME=$root/state
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME WAYLAND_DISPLAY=wayland-0
export GDK_BACKEND=wayland NO_AT_BRIDGE=1 GTK_A11Y=none
export GNOME_SESSION_LOGS=$logs

# The bus activates nothing: the standard service folders would start the document portal
# (a FUSE mount in the runtime folder) and other services that outlive the bus. What the
# session needs is started below, as children of this script.
cat >"$root/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$root/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$root/bus.conf" --nofork --nopidfile --nosyslog --print-address=3 \
    3>"$root/bus-address" >"$logs/dbus.log" 2>&1 &
bus_pid=$!
wait_for "the session bus" "$bus_pid" test -s "$root/bus-address" || exit 125
DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$root/bus-address")
export DBUS_SESSION_BUS_ADDRESS

# dconf, so that settings reach mutter and GTK. With animations on, the consent dialog's switch
# takes its new state only after its animation, and a key that follows at once is lost.
/usr/libexec/dconf-service >"$logs/dconf.log" 2>&1 &
pids+=($!)
wait_for "dconf" "$!" has_owner ca.desrt.dconf || exit 125
gsettings set org.gnome.desktop.interface enable-animations false || exit 125

# mutter is ready once its Wayland socket exists and its remote-desktop API, which the portal's
# back end uses, is on the bus.
mutter --headless --virtual-monitor "$size" --wayland --no-x11 --wayland-display "$WAYLAND_DISPLAY" \
    --sm-disable >"$logs/mutter.log" 2>&1 &
pids+=($!)
wait_for "mutter" "$!" test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || exit 125
wait_for "mutter's remote-desktop API" "${pids[-1]}" has_owner org.gnome.Mutter.RemoteDesktop || exit 125

/usr/libexec/xdg-desktop-portal-gnome --replace >"$logs/portal-gnome.log" 2>&1 &
pids+=($!)
wait_for "xdg-desktop-portal-gnome" "$!" has_owner org.freedesktop.impl.portal.desktop.gnome || exit 125
/usr/libexec/xdg-desktop-portal --replace >"$logs/portal.log" 2>&1 &
pids+=($!)
wait_for "xdg-desktop-portal" "$!" portal_answers || exit 125
say "ready in $(elapsed) s"

# In the background, so that a signal to this script ends the session at once.
"$@" <&0 &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
say "the command exited with $status at $(elapsed) s"
exit "$status"
