#!/usr/bin/env bash
# Soak: the bridge between velk-lab's Switcher and Server Module for SOAK_SECONDS (600), with
# random framed traffic both ways at once while the server drops the connection at random
# moments (tools/lab/SoakRun.h says how). Reports the bytes each way, the losses the drops
# allow, any other loss (must be 0), reconnect times, and the bridge's resident memory and
# CPU time. Only 127.0.0.1. SOAK_SEED repeats a run's random choices. Exits 0 on a pass.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lab-helpers.sh

SOAK_SECONDS=${SOAK_SECONDS:-600}
work=$(mktemp -d /tmp/velk-soak.XXXXXX)
out=$work/lab.out
samples=()

if [ ! -x "$BRIDGE" ] || [ ! -x "$LAB" ]; then
    echo "soak: $BRIDGE and $LAB are not built; make soak builds them" >&2
    exit 1
fi

cleanup() {
    [ -z "${PEER_PID:-}" ] || stop_process "$PEER_PID"
    [ -z "${LAB_PID:-}" ] || stop_process "$LAB_PID"
}
trap cleanup EXIT

# A port below the range the kernel gives outgoing connections: while the listener is
# paused, a connect to a free port inside that range can now and then meet itself (TCP
# simultaneous open) and leave the bridge talking to its own socket.
low_port() {
    local low
    read -r low _ </proc/sys/net/ipv4/ip_local_port_range
    if ((low > 11000)); then echo $((10000 + RANDOM % (low - 10000))); else echo 0; fi
}

# start_soak_lab: the lab on a free low port; another program may hold the first ones tried.
start_soak_lab() {
    local try
    for try in 1 2 3 4 5; do
        LAB_LISTEN_PORT=$(low_port)
        if start_lab "$out" "$work" soak --seconds "$SOAK_SECONDS" \
            --timeout $((SOAK_SECONDS + 120)) --seed "${SOAK_SEED:-0}"; then
            return
        fi
        stop_process "$LAB_PID"
        echo "soak: try $try could not listen on $LAB_LISTEN_PORT" >&2
    done
    LAB_PID=
    return 1
}

field() {
    sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$RESULT"
}

# rounded KEY: a figure of the result to one decimal.
rounded() {
    awk -v v="$(field "$1")" 'BEGIN {printf "%.1f", v}'
}

rss_of() {
    awk "/^$2:/ {print \$2}" "/proc/$1/status" 2>/dev/null || echo -
}

now() {
    date +%s.%N
}

# sample LABEL: the bridge's resident memory now, kept for the report.
sample() {
    local rss
    rss=$(rss_of "$PEER_PID" VmRSS)
    samples+=("$1:$rss")
    echo "soak: $1 VmRSS $rss kB"
}

sample_end() {
    STOPPED=yes
    END_TICKS=$(cpu_ticks "$PEER_PID")
    END_TIME=$(now)
    sample "end"
    PEAK=$(rss_of "$PEER_PID" VmHWM)
}

# watch_step: the end sample once the traffic has stopped, else one every EVERY seconds.
watch_step() {
    if [ "$STOPPED" = yes ]; then
        return
    fi
    if grep -q '^SOAK traffic stopped' "$out"; then
        sample_end
    elif ((SECONDS >= NEXT_SAMPLE)); then
        sample "$((SECONDS - WATCH_BEGIN))s"
        NEXT_SAMPLE=$((SECONDS + EVERY))
    fi
}

# watch: memory at the start, ten times during the run and when the traffic stops; CPU time
# over the same stretch. Ends with the lab, which bounds its own run.
watch() {
    EVERY=$((SOAK_SECONDS / 10 > 5 ? SOAK_SECONDS / 10 : 5))
    NEXT_SAMPLE=$((SECONDS + EVERY))
    STOPPED=no
    START_TICKS=$(cpu_ticks "$PEER_PID")
    START_TIME=$(now)
    sample "start"
    while kill -0 "$LAB_PID" 2>/dev/null; do
        if [ -z "${BRIDGE_EXITED:-}" ] && ! kill -0 "$PEER_PID" 2>/dev/null; then
            echo "soak: the bridge exited during the run" >&2
            BRIDGE_EXITED=yes
        fi
        [ -n "${BRIDGE_EXITED:-}" ] || watch_step
        sleep 0.2
    done
    wait "$LAB_PID" 2>/dev/null || true
    # The lab may end within a step of stopping the traffic; the bridge is still there.
    if [ "$STOPPED" = no ] && kill -0 "$PEER_PID" 2>/dev/null; then
        sample_end
    fi
}

print_report() {
    local hz cpu wall
    hz=$(getconf CLK_TCK)
    cpu=$(awk -v t=$((${END_TICKS:-$START_TICKS} - START_TICKS)) -v hz="$hz" \
        'BEGIN {printf "%.2f", t / hz}')
    wall=$(awk -v a="$START_TIME" -v b="${END_TIME:-$(now)}" 'BEGIN {printf "%.1f", b - a}')
    echo
    echo "velkbrix soak $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, kernel $(uname -r)," \
        "seed $(field seed), margin $(field margin_ms) ms, lab output in $out"
    printf '%-44s %14s %14s\n' "" serial-\>tcp tcp-\>serial
    row "messages sent" sent_msgs
    row "bytes sent" sent_bytes
    row "messages delivered whole" delivered_msgs
    row "bytes delivered whole" delivered_bytes
    row "allowed drops, messages" allowed_msgs
    row "  sent while the connection was down" down_msgs
    row "  sent within the margin before a close" edge_before_msgs
    row "  sent within the margin after a reconnect" edge_after_msgs
    row "  furthest of those from a down time, ms" edge_widest_ms
    row "allowed drops, bytes" allowed_bytes
    row "other loss: missing outside the windows" lost_msgs
    row "other loss: damaged stretches" damaged
    row "other loss: duplicate or out of order" out_of_order
    echo "traffic: $(rounded seconds) s; other loss in all: $(field other_loss)"
    echo "drops: $(field drops) ($(field resets) by reset, the rest closed; $(field pauses)" \
        "with the listener stopped 0-3 s); reconnects $(field reconnects), after" \
        "min $(rounded reconnect_min_ms) / median $(rounded reconnect_median_ms) /" \
        "max $(rounded reconnect_max_ms) ms"
    echo "bridge: $(field bridge_disconnects) disconnects of its own," \
        "$(field extra_connects) extra connections, exited during the run: ${BRIDGE_EXITED:-no}"
    echo "bridge VmRSS, kB: ${samples[*]}; VmHWM ${PEAK:--} kB"
    echo "bridge CPU: $cpu s in $wall s of traffic ($(awk -v c="$cpu" -v w="$wall" \
        'BEGIN {printf "%.2f", (w > 0) ? c / w * 100 : 0}')% of one core)"
    echo "result: $(field status) (holders of the terminal: $(field holders))"
}

row() {
    printf '%-44s %14s %14s\n' "$1" "$(field "s2t_$2")" "$(field "t2s_$2")"
}

echo "soak: $SOAK_SECONDS s in $work"
start_soak_lab
start_peer velkbrix "$work"
if ! wait_for_line "$out" '^SOAK begin' 60; then
    echo "soak: the bridge never carried the probe both ways" >&2
    cat "$out" >&2
    exit 1
fi
WATCH_BEGIN=$SECONDS
grep '^SOAK begin' "$out"
watch
RESULT=$(line_field "$out" RESULT)
if [ -z "$RESULT" ]; then
    echo "soak: the lab printed no result" >&2
    tail -n 20 "$out" >&2
    exit 1
fi
grep -E '^(LOST|ERROR|WARNING|BRIDGE)' "$out" || true
print_report
[ "$(field status)" = pass ]
