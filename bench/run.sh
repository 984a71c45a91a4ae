#!/usr/bin/env bash
# velkbrix and velkbrixd against socat and ser2net doing the same job, side by side in one
# run, on a pseudo-terminal and 127.0.0.1 only, in two harnesses: velk-lab (Qt,
# event-driven) and velk-plain (plain system calls, no Qt; one blocking write of the whole
# load, or non-blocking writes of 1 MiB blocks). Bulk both ways with each program's CPU
# time, system calls and wake-ups per MB, paced TCP-to-serial and a burst against a
# terminal reader that pauses, round trips, the time to notice a server that vanished,
# idle CPU, and memory after traffic both ways. Without the bridge's programs, the other
# two run alone. REPEAT=n sets the rounds (5), each program taking its turn in every
# round; medians are shown, and the worst delivery.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps socat ser2net nftables iproute2
source scripts/lab-helpers.sh

REPEAT=${REPEAT:-5}
PLAIN=build/velk-plain
work=$(mktemp -d /tmp/velk-bench.XXXXXX)
log=$work/results.log
BULK=${BULK:-50000000} # the plain harness's bulk loads: enough CPU ticks (10 ms) to count
bridges=()
[ -x "$BRIDGE" ] && bridges+=(velkbrix)
[ -x "$SERVICE" ] && bridges+=(velkbrixd)
peers=("${bridges[@]}" socat ser2net)
avoid=() # --avoid for terminals another program on this machine keeps opening
declare -A values

# field LINE KEY: the value of key=value in a RESULT line.
field() {
    sed -n "s/.* $2=\([^ ]*\).*/\1/p" <<<"$1"
}

# wait_for_run PEER: until the lab ends; a peer that dies first ends the lab too. Sets
# PEER_PEAK, read while the peer runs since socat leaves as soon as the lab does.
wait_for_run() {
    PEER_PEAK=0
    while kill -0 "$LAB_PID" 2>/dev/null; do
        PEER_PEAK=$(peak_memory "$PEER_PID")
        if ! kill -0 "$PEER_PID" 2>/dev/null; then
            # A peer leaves when the lab closes the connection, maybe just before the lab ends.
            sleep 1
            kill -0 "$LAB_PID" 2>/dev/null || break
            echo "bench: $1 exited during the run" >&2
            stop_process "$LAB_PID"
            break
        fi
        sleep 0.1
    done
    wait "$LAB_PID" 2>/dev/null || true
}

# peak_memory PID: the process's peak resident set in kB.
peak_memory() {
    awk '/^VmHWM:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo "$PEER_PEAK"
}

# memory_kb PID KEY: Rss or Pss of the process in kB, from /proc/PID/smaps_rollup.
memory_kb() {
    awk -v key="$2:" '$1 == key {print $2}' "/proc/$1/smaps_rollup" 2>/dev/null || true
}

# one_run PEER MODE [OPTIONS...]: sets RESULT_LINE (empty if the lab printed none).
one_run() {
    local peer=$1 mode=$2 dir
    shift 2
    dir=$(mktemp -d "$work/$peer-$mode.XXXX")
    start_lab "$dir/lab.out" "$dir" "$mode" "${avoid[@]}" "$@"
    start_peer "$peer" "$dir"
    wait_for_run "$peer"
    stop_process "$PEER_PID"
    RESULT_LINE=$(line_field "$dir/lab.out" RESULT)
    echo "$peer $(basename "$LAB") RESULT $RESULT_LINE" >>"$log"
}

# measure PEER MODE [OPTIONS...]: one_run, again on another terminal (three tries) when a
# stranger also held this one, since it may have taken bytes. LAB names the harness.
measure() {
    for _ in 1 2 3; do
        one_run "$@"
        [ "$(field "$RESULT_LINE" holders)" = 1 ] && return
        echo "bench: $LAB_PTY was also open elsewhere; run again on another terminal" >&2
        avoid+=(--avoid "$LAB_PTY")
    done
}

# note PEER KEY VALUE: one more figure for the table.
note() {
    values[$1:$2]="${values[$1:$2]:-} $3"
}

# pick KIND PEER KEY: median or min of the figures noted.
pick() {
    local list=${values[$2:$3]:-}
    [ -n "$list" ] || { echo "-"; return; }
    tr ' ' '\n' <<<"$list" | sed '/^$/d' | sort -g |
        awk -v kind="$1" '{a[NR] = $1} END {print (kind == "min") ? a[1] : a[int((NR + 1) / 2)]}'
}

# passed PEER KEY: how many runs passed their byte check, as "n/m".
passed() {
    local list=${values[$1:$2]:-}
    echo "$(grep -o pass <<<"$list" | wc -l)/$(wc -w <<<"$list")"
}

# per_megabyte COUNT BYTES [SCALE]: a count from the last RESULT line per 10^6 bytes moved,
# times SCALE.
per_megabyte() {
    awk -v n="$(field "$RESULT_LINE" "$1")" -v b="$2" -v scale="${3:-1}" \
        'BEGIN {printf "%.2f", n * scale / b * 1e6}'
}

# run_bulk PEER MODE WRITER KEY: BULK bytes one way with velk-plain, writing with WRITER
# (blocking or blocks); MB/s and the program's CPU ms, read + write calls and wake-ups per MB.
run_bulk() {
    local peer=$1 mode=$2 writer=$3 key=$4
    LAB=$PLAIN measure "$peer" "$mode" --bytes "$BULK" --writer "$writer" --timeout 60
    note "$peer" "$key" "$(field "$RESULT_LINE" mbps)"
    note "$peer" "$key.status" "$(field "$RESULT_LINE" status)"
    note "$peer" "$key.cpu" "$(per_megabyte peer_cpu_s "$BULK" 1000)"
    note "$peer" "$key.calls" "$(awk -v r="$(field "$RESULT_LINE" peer_reads)" \
        -v w="$(field "$RESULT_LINE" peer_writes)" -v b="$BULK" \
        'BEGIN {printf "%.0f", (r + w) / b * 1e6}')"
    note "$peer" "$key.wakeups" "$(per_megabyte peer_wakeups "$BULK")"
}

# run_memory PEER: resident and proportional memory while connected, after 8 MB of round
# trips in 16 KiB messages.
run_memory() {
    local peer=$1 dir
    dir=$(mktemp -d "$work/$peer-memory.XXXX")
    LAB=$PLAIN start_lab "$dir/lab.out" "$dir" round-trip --count 500 --size 16384 \
        --linger-ms 3000 --timeout 60 "${avoid[@]}"
    start_peer "$peer" "$dir"
    if wait_for_line "$dir/lab.out" '^RESULT ' 60; then
        note "$peer" mem.rss "$(memory_kb "$PEER_PID" Rss)"
        note "$peer" mem.pss "$(memory_kb "$PEER_PID" Pss)"
    fi
    wait_for_run "$peer"
    stop_process "$PEER_PID"
    echo "$peer velk-plain RESULT $(line_field "$dir/lab.out" RESULT)" >>"$log"
}

run_loads() {
    local peer=$1 rate
    measure "$peer" serial-to-tcp --bytes 20000000 --timeout 60
    note "$peer" s2t "$(field "$RESULT_LINE" mbps)"
    note "$peer" s2t.status "$(field "$RESULT_LINE" status)"
    note "$peer" peak "$PEER_PEAK"
    run_bulk "$peer" serial-to-tcp blocking plain.s2t
    run_bulk "$peer" serial-to-tcp blocks blocks.s2t
    run_bulk "$peer" tcp-to-serial blocking plain.t2s
    run_bulk "$peer" tcp-to-serial blocks blocks.t2s
    for rate in 100000 1000000 10000000; do
        measure "$peer" tcp-to-serial --rate "$rate" --bytes $((rate * 4)) --timeout 30
        note "$peer" "t2s$rate" "$(field "$RESULT_LINE" mbps)"
        note "$peer" "t2s$rate.delivered" "$(field "$RESULT_LINE" delivered)"
        note "$peer" "t2s$rate.status" "$(field "$RESULT_LINE" status)"
    done
    run_paused_reader "$peer"
    measure "$peer" round-trip --count 2000 --size 32 --timeout 60
    note "$peer" p50 "$(field "$RESULT_LINE" p50_us)"
    note "$peer" p99 "$(field "$RESULT_LINE" p99_us)"
    note "$peer" rt.status "$(field "$RESULT_LINE" status)"
    LAB=$PLAIN measure "$peer" round-trip --count 2000 --size 32 --timeout 60
    note "$peer" plain.p50 "$(field "$RESULT_LINE" p50_us)"
    note "$peer" plain.p99 "$(field "$RESULT_LINE" p99_us)"
    note "$peer" plain.rt.status "$(field "$RESULT_LINE" status)"
    LAB=$PLAIN measure "$peer" round-trip --count 200 --size 32 --split-us 1000 --timeout 60
    note "$peer" split.p50 "$(field "$RESULT_LINE" p50_us)"
    note "$peer" split.rt.status "$(field "$RESULT_LINE" status)"
    run_memory "$peer"
}

# run_paused_reader PEER: the server sends 200 KB at once, and 20 MB at 10 MB/s, while the
# terminal is not read for the first two seconds: what a server faster than the line does.
run_paused_reader() {
    local peer=$1
    LAB=$PLAIN measure "$peer" tcp-to-serial --bytes 200000 --rate 0 --pause-ms 2000 --timeout 30
    note "$peer" burst.delivered "$(field "$RESULT_LINE" delivered)"
    note "$peer" burst.status "$(field "$RESULT_LINE" status)"
    LAB=$PLAIN measure "$peer" tcp-to-serial --bytes 20000000 --rate 10000000 --pause-ms 2000 \
        --timeout 60
    note "$peer" paused10m.delivered "$(field "$RESULT_LINE" delivered)"
    note "$peer" paused10m "$(field "$RESULT_LINE" mbps)"
    note "$peer" paused10m.status "$(field "$RESULT_LINE" status)"
}

# run_dead_server PEER: seconds until the idle peer's connection ended after its server
# vanished; "none" when it still stood after DEAD_LIMIT seconds.
run_dead_server() {
    local peer=$1 line
    line=$(bench/dead-server.sh "$peer" 2>>"$work/dead-server.err" | grep '^DEAD ' || true)
    echo "$line" >>"$log"
    if [[ $line == *skipped=* ]]; then
        echo "bench: dead server row skipped: ${line##*skipped=} (needs unshare -n and nft)" >&2
        return
    fi
    local noticed
    noticed=$(field "$line" noticed_s)
    [ "$noticed" = none ] && noticed=never
    [ -z "$noticed" ] || note "$peer" dead "$noticed"
}

# run_idle PEER: CPU over ten seconds of a connected, silent line, and resident memory.
run_idle() {
    local peer=$1 dir before after
    dir=$(mktemp -d "$work/$peer-idle.XXXX")
    start_lab "$dir/lab.out" "$dir" idle --seconds 14 --timeout 40 "${avoid[@]}"
    start_peer "$peer" "$dir"
    if ! wait_for_line "$dir/lab.out" '^CONNECTED ' 20; then
        echo "bench: $peer never connected for the idle run" >&2
        stop_process "$PEER_PID"
        stop_process "$LAB_PID"
        return
    fi
    sleep 2 # past start-up work
    before=$(cpu_ticks "$PEER_PID")
    sleep 10
    after=$(cpu_ticks "$PEER_PID")
    note "$peer" rss "$(awk '/^VmRSS:/ {print $2}' "/proc/$PEER_PID/status")"
    note "$peer" idle "$(awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" \
        'BEGIN {printf "%.2f", t / hz / 10 * 100}')"
    wait_for_run "$peer"
    stop_process "$PEER_PID"
    echo "$peer velk-lab RESULT $(line_field "$dir/lab.out" RESULT)" >>"$log"
}

# shown FORMAT VALUE: the value printed with FORMAT, or as it is when it is not a number.
shown() {
    if [[ ! $2 =~ ^[0-9.]+$ ]]; then echo "$2"; else awk -v v="$2" "BEGIN {printf \"$1\", v}"; fi
}

# ratio KIND PEER KEY: PEER's figure over socat's, or "-".
ratio() {
    awk -v a="$(pick "$1" "$2" "$3")" -v b="$(pick "$1" socat "$3")" \
        'BEGIN {if (a !~ /^[0-9.]+$/ || b !~ /^[0-9.]+$/ || b == 0) print "-";
                else printf "%.2f", a / b}'
}

# row LABEL KEY KIND FORMAT: one line of the table, each program's figure and the bridge's
# programs' over socat's.
row() {
    local label=$1 key=$2 kind=$3 format=$4 peer figures=()
    for peer in velkbrix velkbrixd socat ser2net; do
        figures+=("$(shown "$format" "$(pick "$kind" "$peer" "$key")")")
    done
    figures+=("$(ratio "$kind" velkbrix "$key")" "$(ratio "$kind" velkbrixd "$key")")
    printf '%-54s %9s %9s %9s %9s %7s %7s\n' "$label" "${figures[@]}"
}

# bulk_rows LABEL KEY: throughput and cost rows of one bulk measure.
bulk_rows() {
    row "$1, MB/s" "$2" median %.1f
    row "  CPU ms per MB" "$2.cpu" median %.2f
    row "  read+write calls per MB" "$2.calls" median %.0f
    row "  wake-ups per MB" "$2.wakeups" median %.1f
}

table() {
    printf '%-54s %9s %9s %9s %9s %7s %7s\n' measure velkbrix velkbrixd socat ser2net \
        "vb/soc" "vbd/soc"
    row "serial->tcp 20 MB, lab, MB/s (median)" s2t median %.1f
    bulk_rows "serial->tcp $((BULK / 1000000)) MB, plain, blocking writer" plain.s2t
    bulk_rows "serial->tcp $((BULK / 1000000)) MB, plain, 1 MiB blocks" blocks.s2t
    bulk_rows "tcp->serial $((BULK / 1000000)) MB, plain, blocking writer" plain.t2s
    bulk_rows "tcp->serial $((BULK / 1000000)) MB, plain, 1 MiB blocks" blocks.t2s
    row "tcp->serial at 100 KB/s, delivered (worst)" t2s100000.delivered min %.4f
    row "tcp->serial at 100 KB/s, MB/s (median)" t2s100000 median %.3f
    row "tcp->serial at 1 MB/s, delivered (worst)" t2s1000000.delivered min %.4f
    row "tcp->serial at 1 MB/s, MB/s (median)" t2s1000000 median %.3f
    row "tcp->serial at 10 MB/s, delivered (worst)" t2s10000000.delivered min %.4f
    row "tcp->serial at 10 MB/s, MB/s (median)" t2s10000000 median %.3f
    row "tcp->serial 200 KB burst, reader paused 2 s, delivered" burst.delivered min %.4f
    row "tcp->serial 10 MB/s, reader paused 2 s, delivered" paused10m.delivered min %.4f
    row "tcp->serial 10 MB/s, reader paused 2 s, MB/s" paused10m median %.3f
    row "round trip 32 B x2000, lab, p50 us (median)" p50 median %.0f
    row "round trip 32 B x2000, lab, p99 us (median)" p99 median %.0f
    row "round trip 32 B x2000, plain, p50 us (median)" plain.p50 median %.0f
    row "round trip 32 B x2000, plain, p99 us (median)" plain.p99 median %.0f
    row "round trip in two pieces 1 ms apart, p50 us" split.p50 median %.0f
    row "dead server noticed after, idle, s" dead median %.1f
    row "idle CPU over 10 s, % of one core" idle median %.2f
    row "resident memory when idle, kB (VmRSS)" rss median %.0f
    row "peak memory in 20 MB lab run, kB (VmHWM)" peak median %.0f
    row "after 8 MB of round trips, kB RSS (smaps_rollup)" mem.rss median %.0f
    row "after 8 MB of round trips, kB PSS (smaps_rollup)" mem.pss median %.0f
    local peer
    for peer in "${peers[@]}"; do
        echo "$peer byte-exact runs: serial->tcp $(passed "$peer" s2t.status)" \
            "(plain $(passed "$peer" plain.s2t.status), blocks $(passed "$peer" blocks.s2t.status))," \
            "tcp->serial plain $(passed "$peer" plain.t2s.status)" \
            "(blocks $(passed "$peer" blocks.t2s.status))," \
            "100 KB/s $(passed "$peer" t2s100000.status)," \
            "1 MB/s $(passed "$peer" t2s1000000.status)," \
            "10 MB/s $(passed "$peer" t2s10000000.status)," \
            "burst $(passed "$peer" burst.status)," \
            "paused 10 MB/s $(passed "$peer" paused10m.status)," \
            "round trip $(passed "$peer" rt.status) (plain $(passed "$peer" plain.rt.status)," \
            "in pieces $(passed "$peer" split.rt.status))"
    done
    echo "(never: the connection still stood ${DEAD_LIMIT:-45} s after the server vanished)"
}

# target PEER TEXT CONDITION FIGURES: whether an awk condition over PEER's figures (a, b:
# PEER's and socat's median of the key in FIGURES' place) holds.
target() {
    local peer=$1 text=$2 condition=$3 key=$4 kind=${5:-median} a b verdict
    a=$(pick "$kind" "$peer" "$key")
    b=$(pick "$kind" socat "$key")
    if [[ ! $a =~ ^[0-9.]+$ ]]; then
        printf '  %-48s %-24s %s\n' "$text" "$a" "no figure"
        return
    fi
    verdict=$(awk -v a="$a" -v b="$b" "BEGIN {print ($condition) ? \"met\" : \"MISSED\"}")
    printf '  %-48s %-24s %s\n' "$text" "$(shown %.4g "$a") vs socat $(shown %.4g "$b")" \
        "$verdict"
}

targets() {
    local peer key
    for peer in "${bridges[@]}"; do
        echo "targets for $peer (medians, worst delivery; socat's figure beside):"
        for key in s2t plain.s2t blocks.s2t; do
            target "$peer" "serial->tcp MB/s >= socat's ($key)" "a >= b" "$key"
        done
        for key in plain.s2t blocks.s2t plain.t2s blocks.t2s; do
            target "$peer" "CPU ms per MB <= 1.5 x socat's ($key)" "a <= 1.5 * b" "$key.cpu"
        done
        target "$peer" "round trip p50 <= 1.1 x socat's (lab)" "a <= 1.1 * b" p50
        target "$peer" "round trip p50 <= 1.1 x socat's (plain)" "a <= 1.1 * b" plain.p50
        target "$peer" "round trip p99 < 2 ms (lab)" "a < 2000" p99
        target "$peer" "round trip p99 < 2 ms (plain)" "a < 2000" plain.p99
        for key in t2s100000 t2s1000000 t2s10000000 burst paused10m; do
            target "$peer" "100% delivered ($key)" "a == 1" "$key.delivered" min
        done
        target "$peer" "dead server noticed within 30 s" "a <= 30" dead
        target "$peer" "idle CPU < 0.5% of one core" "a < 0.5" idle
    done
    target velkbrixd "velkbrixd RSS <= 14 MB after traffic" "a <= 14336" mem.rss
    target velkbrixd "velkbrixd PSS <= 5 MB after traffic" "a <= 5120" mem.pss
}

echo "bench: ${peers[*]}, $REPEAT rounds; raw RESULT lines in $log"
[ ${#bridges[@]} -gt 0 ] || echo "bench: no $BRIDGE or $SERVICE in this build; socat and ser2net alone"
for ((run = 1; run <= REPEAT; run++)); do
    for peer in "${peers[@]}"; do
        echo "bench: round $run of $REPEAT, $peer, load: $(cut -d' ' -f1-3 /proc/loadavg)"
        run_loads "$peer"
    done
done
for peer in "${peers[@]}"; do
    echo "bench: idle and dead server, $peer"
    run_idle "$peer"
    run_dead_server "$peer"
done
echo
echo "velkbrix bench $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, kernel $(uname -r)," \
    "$(socat -V | sed -n 's/^socat version \([^ ]*\).*/socat \1/p'), $(ser2net -v)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
table
[ ${#bridges[@]} -eq 0 ] || targets
