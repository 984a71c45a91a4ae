# Sourced by scripts/demo and bench/run.sh: a program folder for the bridge, velk-lab
# started in the background, and the peer (velkbrix, socat or ser2net) wired to it.
# Callers run with `set -euo pipefail` from the top of the work tree.
# shellcheck shell=bash disable=SC2034 # LAB_* and PEER_PID are set for the callers

LAB=build/velk-lab
BRIDGE=build/velkbrix
SERVICE=build/velkbrixd
BRIDGE_PREFIX=() # a command to run the bridge under, such as valgrind

# wait_for_line FILE REGEX SECONDS: true once a line of FILE matches, false at the limit.
wait_for_line() {
    local file=$1 regex=$2 limit=$3 waited=0
    until grep -qE "$regex" "$file" 2>/dev/null; do
        ((waited++ < limit * 10)) || return 1
        sleep 0.1
    done
}

# line_field FILE PREFIX: the rest of the first line that starts with PREFIX.
line_field() {
    sed -n "s|^$2 ||p" "$1" | head -n 1
}

# start_lab OUT DIR MODE [OPTIONS...]: starts velk-lab with stdout in OUT, waits for its
# set-up, and sets LAB_PID, LAB_PTY and LAB_PORT. It listens on LAB_LISTEN_PORT, or on a
# port the system picks when that is unset.
start_lab() {
    local out=$1 dir=$2 mode=$3
    shift 3
    rm -f "$out" # a line left from an earlier run must not count as this one's
    "$LAB" "$mode" --dir "$dir" --port "${LAB_LISTEN_PORT:-0}" "$@" >"$out" 2>&1 &
    LAB_PID=$!
    if ! wait_for_line "$out" '^(PTY|ERROR) ' 10 || grep -q '^ERROR ' "$out"; then
        cat "$out" >&2
        return 1
    fi
    LAB_PTY=$(line_field "$out" PTY)
    LAB_PORT=$(line_field "$out" LISTEN | cut -d: -f2)
}

# write_config DIR PORT [SEND_STRING]: the bridge's settings file, in its own format
# (CRLF lines), so it connects at once to the lab's port.
write_config() {
    printf '%s\r\n' CONFIGURATION "Comm Port=1" "Baud Rate=9600" "Server IP Address=127.0.0.1" \
        "Server IP Port=$2" "Auto Connect=Yes" "Send on Connect=No" "Send String=${3:-}" \
        >"$1/velkbrix.ini"
}

# write_ser2net_config DIR: ser2net connecting out to the lab's port (conacc) with the lab's
# terminal as its serial device, sending each byte on as soon as it has it.
write_ser2net_config() {
    printf '%s\n' "connection: &bench" \
        "  accepter: conacc,tcp,127.0.0.1,$LAB_PORT" \
        "  connector: serialdev,$LAB_PTY,115200n81,local" \
        "  options:" \
        "    chardelay: false" >"$1/ser2net.yaml"
}

# start_peer KIND DIR [SEND_STRING]: the bridge (velkbrix, or the service program
# velkbrixd: a copy in DIR, which reads its folder), socat or ser2net doing its job, on the
# lab's terminal and port; sets PEER_PID.
start_peer() {
    local kind=$1 dir=$2
    if [ "$kind" = socat ]; then
        socat "$LAB_PTY,raw,echo=0" "TCP:127.0.0.1:$LAB_PORT" 2>"$dir/socat.err" &
    elif [ "$kind" = ser2net ]; then
        # In the foreground, without lock files, its pid file in DIR.
        write_ser2net_config "$dir"
        ser2net -n -u -c "$dir/ser2net.yaml" -P "$dir/ser2net.pid" >"$dir/ser2net.out" 2>&1 &
    elif [ "$kind" = velkbrixd ]; then
        cp "$SERVICE" "$dir/velkbrixd"
        write_config "$dir" "$LAB_PORT" "${3:-}"
        (
            cd "$dir" || exit 1
            exec "${BRIDGE_PREFIX[@]}" ./velkbrixd >velkbrixd.out 2>&1
        ) &
    else
        cp "$BRIDGE" "$dir/velkbrix"
        write_config "$dir" "$LAB_PORT" "${3:-}"
        # With no display the window still exists, drawn off screen.
        local platform=${QT_QPA_PLATFORM:-}
        if [ -z "$platform" ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
            platform=offscreen
        fi
        (
            cd "$dir" || exit 1
            [ -z "$platform" ] || export QT_QPA_PLATFORM=$platform
            exec "${BRIDGE_PREFIX[@]}" ./velkbrix >velkbrix.out 2>&1
        ) &
    fi
    PEER_PID=$!
}

# stop_process PID: SIGTERM, then SIGKILL if it is still there after five seconds.
stop_process() {
    local pid=$1 waited=0
    kill -TERM "$pid" 2>/dev/null || return 0
    while kill -0 "$pid" 2>/dev/null; do
        if ((waited++ == 50)); then
            echo "process $pid ignored SIGTERM; killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
        sleep 0.1
    done
    wait "$pid" 2>/dev/null || true
}

# cpu_ticks PID: user + system clock ticks so far (fields 14 and 15 of /proc/PID/stat).
cpu_ticks() {
    sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'
}
