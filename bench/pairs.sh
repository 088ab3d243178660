# The tables of bench/run.sh: contenders run in pairs with their references, and the table
# printed from those pairs. Sourced by run.sh, which sets WORK, CLI, LOOP, ROUNDS and ONLY.
# shellcheck shell=bash

loadavg() { cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown; }
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# How many times a pack is tried, each with a new key, before the bench gives up: a new key
# may, once in a few hundred packs of 4 GiB, make a member's bytes into the end marker, which
# pack refuses.
PACK_TRIES=3

# pack_retrying KEY ARCHIVE FILE...: pack, writing the key to KEY, with another key if refused.
pack_retrying() {
    local key="$1" attempt
    shift
    for ((attempt = 1; attempt <= PACK_TRIES; attempt++)); do
        "$CLI" pack --length 200 "$@" > "$key" && return 0
    done
    return 1
}

# The files of SMALL (C of them, PIECE bytes each but maybe the last) as our archive M, with
# its key KM, and as a tar T; and the contenders that unpack them: ours against the plain loop
# and against tar, each output and the folder flushed.
make_many_archives() {
    M="$WORK/many" KM="$WORK/many.key" T="$WORK/many.tar"
    pack_retrying "$KM" "$M" "$SMALL"/*
    tar cf "$T" -C "$SMALL" .
    # shellcheck disable=SC2034 # used by run.sh
    UNPACK_MANY=(
        "C loop $C||cd \"\$D\" && \"\$LOOP\" split \"\$M\" \"\$PIECE\" \$(seq \"\$C\")"
        "tar $C||tar xf \"\$T\" -C \"\$D\""
        "unpack $C|C loop $C,tar $C|cd \"\$D\" && \"\$CLI\" unpack \"\$M\" \$(seq \"\$C\") < \"\$KM\""
    )
}

# The single-file tools, each against the write limit and against our encrypt of the same
# file (the ratio to `encrypt` is the peer's time over ours).
add_peers() {
    have openssl && CONTENDERS+=("openssl ctr|dd sync,encrypt|openssl enc -aes-256-ctr -pbkdf2 -pass pass:bench -in \"\$E\" -out \"\$O\"")
    have age && [ -n "${AGE_RECIPIENT:-}" ] && CONTENDERS+=("age|dd sync,encrypt|age -r \"$AGE_RECIPIENT\" -o \"\$O\" \"\$E\"")
    have gpg && CONTENDERS+=("gpg|dd sync,encrypt|gpg --batch --quiet --pinentry-mode loopback --passphrase bench --compress-algo none --symmetric -o \"\$O\" \"\$E\"")
    have 7z && CONTENDERS+=("7z -mx=0|dd sync,encrypt|7z a -bd -bso0 -bsp0 -pbench -mx=0 \"\$O.7z\" \"\$E\"")
    have ccrypt && CONTENDERS+=("ccrypt|dd sync,encrypt|ccrypt -e -K bench < \"\$E\" > \"\$O\"")
    return 0
}

# With -b, each contender that runs our companion once more with the other build's, paired
# with the same references and with ours.
add_other_build() {
    [ -n "$OTHER_CLI" ] || return 0
    local entry name refs command count=${#CONTENDERS[@]} i
    for ((i = 0; i < count; i++)); do
        entry="${CONTENDERS[$i]}"
        name="${entry%%|*}" refs="${entry#*|}" command="${entry#*|*|}"
        refs="${refs%%|*}"
        [[ "$command" == *\"\$CLI\"* && -n "$refs" ]] || continue
        CONTENDERS+=("b:$name|$refs,$name|${command//\"\$CLI\"/\"\$OTHER_CLI\"}")
    done
}

# What every contender's timing ends with: its outputs and their folder on stable storage.
# shellcheck disable=SC2016 # expanded by the contender's own shell
FLUSH='set --; for f in "$O" "$O.7z" "$D" "$D"/*; do if [ -e "$f" ]; then set -- "$@" "$f"; fi; done; sync "$@"'

# The outputs checked against the sources' checksum SUM.
check_output() {
    local name="${1#b:}" D="$WORK/outdir"
    case "$name" in
        decrypt) [ "$(md5sum < "$WORK/out")" = "$SUM" ] ;;
        "unpack 8") [ "$(cat "$D"/{1..8} | md5sum)" = "$SUM" ] ;;
        "unpack "*) [ "$(cd "$D" && seq "$C" | xargs cat | md5sum)" = "$SUM" ] ;;
        *) true ;;
    esac || { echo "$name: wrong bytes" >&2; exit 1; }
}

# run_one INDEX: runs contender INDEX once, appending "seconds peak_kib" to its record, and
# leaves the seconds in LAST.
run_one() {
    local entry="${CONTENDERS[$1]}"
    local name="${entry%%|*}" command="${entry#*|*|}"
    # What it reads is read once before, outside the timing: a virtual machine may have taken
    # back some of its cached pages since, and the run would time their reading too.
    local inputs=() var
    for var in E A M T; do
        case "$command" in *\"\$$var\"*) inputs+=("${!var}") ;; esac
    done
    case "$command" in *\"\$P\"*) inputs+=("$P"?) ;; esac
    case "$command" in *\"\$SMALL\"*) inputs+=("$SMALL"/*) ;; esac
    [ ${#inputs[@]} -eq 0 ] || cat "${inputs[@]}" > /dev/null
    local attempt start end O="$WORK/out" D="$WORK/outdir"
    for ((attempt = 1; attempt <= PACK_TRIES; attempt++)); do
        rm -rf "$O" "$O.7z" "$D"
        mkdir "$D"
        sync # nothing of the previous contender is left to write back
        start="$EPOCHREALTIME"
        if /usr/bin/time -f "%M" -o "$WORK/peak" \
            env E="${E:-}" K="${K:-}" KA="${KA:-}" A="${A:-}" P="${P:-}" M="${M:-}" KM="${KM:-}" \
            T="${T:-}" C="${C:-0}" PIECE="${PIECE:-0}" SMALL="${SMALL:-}" O="$O" D="$D" \
            N="${N:-0}" CLI="$CLI" OTHER_CLI="$OTHER_CLI" LOOP="$LOOP" \
            bash -c "{ $command; } && { $FLUSH; }" > /dev/null; then
            break
        fi
        # A run that failed is no timing; only pack may fail by chance (see above).
        if [[ "$name" != pack* ]] || ((attempt == PACK_TRIES)); then
            echo "$name failed" >&2
            exit 1
        fi
        echo "$name: failed with its new key, run again" >&2
    done
    end="$EPOCHREALTIME"
    LAST="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')"
    echo "$LAST $(cat "$WORK/peak")" >> "$WORK/t.$1"
    check_output "$name"
}

index_of() {
    local i
    for ((i = 0; i < ${#CONTENDERS[@]}; i++)); do
        [ "${CONTENDERS[$i]%%|*}" = "$1" ] && { echo "$i"; return 0; }
    done
    echo "no contender named $1" >&2
    exit 1
}

# run_table TITLE [BYTES]: every contender with references and a name matching ONLY, ROUNDS
# times, each beside its references; then the table.
run_table() {
    local title="$1" bytes="${2:-0}" i j r round
    rm -f "$WORK"/t.* "$WORK"/r.*
    local load_before measured=()
    load_before="$(loadavg)"
    for ((i = 0; i < ${#CONTENDERS[@]}; i++)); do
        local entry="${CONTENDERS[$i]}"
        local refs="${entry#*|}"
        refs="${refs%%|*}"
        [ -n "$refs" ] && [[ "${entry%%|*}" =~ $ONLY ]] && measured+=("$i")
    done
    ((${#measured[@]} > 0)) || return 0
    for ((round = 0; round < ROUNDS; round++)); do
        for ((j = 0; j < ${#measured[@]}; j++)); do
            i="${measured[$(((j + round) % ${#measured[@]}))]}"
            local refs="${CONTENDERS[$i]#*|}" names=() before=() after=() t
            IFS=, read -r -a names <<< "${refs%%|*}"
            local indexes=()
            for r in "${names[@]}"; do indexes+=("$(index_of "$r")"); done
            # The first reference before it in even rounds and after it in odd ones, the
            # others on the other side.
            if ((round % 2 == 0)); then
                before=("${indexes[0]}")
                after=("${indexes[@]:1}")
            else
                before=("${indexes[@]:1}")
                after=("${indexes[0]}")
            fi
            declare -A paired=()
            for r in "${before[@]}"; do run_one "$r"; paired[$r]="$LAST"; done
            run_one "$i"
            t="$LAST"
            for r in "${after[@]}"; do run_one "$r"; paired[$r]="$LAST"; done
            for r in "${indexes[@]}"; do
                awk -v t="$t" -v r="${paired[$r]}" 'BEGIN { printf "%.4f\n", t / r }' >> "$WORK/r.$i.$r"
            done
            unset paired
        done
    done
    rm -rf "$WORK/out" "$WORK/out.7z" "$WORK/outdir"
    print_table "$title" "$bytes" "$load_before"
}

print_table() {
    local title="$1" bytes="$2" i
    echo
    echo "$title, $ROUNDS rounds, each run paired with a run of each of its references"
    echo "load average (1, 5, 15 min) before: $3; after: $(loadavg)"
    printf '%-13s %8s %15s %7s %8s  %s\n' "" "median s" "spread min-max" "MB/s" "peak MiB" \
        "median of paired ratios (spread) to each reference"
    for ((i = 0; i < ${#CONTENDERS[@]}; i++)); do
        [ -s "$WORK/t.$i" ] || continue
        local name="${CONTENDERS[$i]%%|*}" times med lo hi peak ratios="" f
        times="$(cut -d' ' -f1 "$WORK/t.$i")"
        med="$(median <<< "$times")"
        lo="$(sort -n <<< "$times" | head -1)"
        hi="$(sort -n <<< "$times" | tail -1)"
        peak="$(cut -d' ' -f2 "$WORK/t.$i" | sort -n | tail -1)"
        for f in "$WORK/r.$i".*; do
            [ -s "$f" ] || continue
            ratios+="$(awk -v q="$(median < "$f")" -v lo="$(sort -n "$f" | head -1)" \
                -v hi="$(sort -n "$f" | tail -1)" -v n="${CONTENDERS[${f##*.}]%%|*}" \
                'BEGIN { printf "%5.2fx %s (%.2f-%.2f)   ", q, n, lo, hi }')"
        done
        awk -v n="$name" -v m="$med" -v lo="$lo" -v hi="$hi" -v p="$peak" -v b="$bytes" \
            -v r="$ratios" 'BEGIN {
                printf "%-13s %8.3f %7.3f-%-7.3f %7.0f %8.1f  %s\n", n, m, lo, hi,
                    (m > 0 && b > 0 ? b / 1e6 / m : 0), p / 1024, r }'
    done
    echo "ratio: this run's time over the run of the reference right beside it; against a"
    echo "peer's line, x encrypt is the peer's time over ours. Every output timed until it is on"
    echo "stable storage."
}

# The desktop program's time to its first drawn menu against the smallest Widgets program's
# to its first drawn window, alternating which starts first; both print their own time from
# the moment the shell starts them. They get a home and a runtime folder of their own: no
# password file and no running program of the user's are touched.
run_start_table() {
    local starts=$((ROUNDS * 3)) round first second which p m load_before
    load_before="$(loadavg)"
    mkdir -p "$WORK/home"
    [ -d "$WORK/run" ] || mkdir -m 700 "$WORK/run"
    start_once() {
        local t
        t="$(START="$EPOCHREALTIME" HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/run" \
            XDG_DATA_HOME="$WORK/home/data" /usr/bin/time -f "%M" -o "$WORK/peak" "$1")"
        echo "$t $(cat "$WORK/peak")" >> "$WORK/start.$2"
        LAST="$t"
    }
    rm -f "$WORK"/start.*
    for ((round = 0; round < starts; round++)); do
        first=program second=minimal
        ((round % 2)) && first=minimal second=program
        for which in "$first" "$second"; do
            start_once "$BUILD/bench/start_$which" "$which"
            if [ "$which" = program ]; then p="$LAST"; else m="$LAST"; fi
        done
        awk -v p="$p" -v m="$m" 'BEGIN { printf "%.4f\n", p / m }' >> "$WORK/start.ratio"
    done
    echo
    echo "start to the first drawn window, $starts rounds alternating, display $DISPLAY"
    echo "load average (1, 5, 15 min) before: $load_before; after: $(loadavg)"
    for p in program minimal; do
        awk -v n="$p" -v m="$(cut -d' ' -f1 "$WORK/start.$p" | median)" \
            -v lo="$(cut -d' ' -f1 "$WORK/start.$p" | sort -n | head -1)" \
            -v pk="$(cut -d' ' -f2 "$WORK/start.$p" | median)" \
            'BEGIN { printf "%-8s median %6.1f ms (best %6.1f), peak resident %5.1f MiB\n", n, m * 1000, lo * 1000, pk / 1024 }'
    done
    echo "program / minimal: $(median < "$WORK/start.ratio") (median of each round's ratio;" \
        "spread $(sort -n "$WORK/start.ratio" | head -1)-$(sort -n "$WORK/start.ratio" | tail -1))"
}
