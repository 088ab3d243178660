# The table of bench/run.sh that gives the companion's peak memory by the number of names on its
# command line. Sourced by run.sh, which sets WORK, CLI and OTHER_CLI.
# shellcheck shell=bash

# run_names_table COUNT...: pack, list and unpack of COUNT empty files, named by six digits
# relative to their folder, so that some 400,000 names fit in the system's limit on a command
# line (on Linux at most 6 MiB with argv's pointers, and only with the stack's limit raised,
# which is done here). The files are in memory where the system has a file system there for
# everyone: what is measured is the memory, and a disk busy with others' writes may take long
# for each file's flush. One run each, and one with the companion of -b's build (b:): what a run
# holds does not change with the load. The last column is the cost of a name, the growth of the
# peak over the first count per name added. A count the system's limit refuses is said so.
run_names_table() {
    local dir="$WORK/names" c which
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        NAMES_DIR="$(mktemp -d /dev/shm/vanterel-names.XXXXXX)" # run.sh's cleanup removes it
        dir="$NAMES_DIR"
    fi
    # shellcheck disable=SC2034 # filled by names_row, which is given its name
    local -A first=()
    echo
    echo "peak resident memory by the number of names on the command line, one run each"
    echo "load average (1, 5, 15 min) before: $(loadavg)"
    printf '%-9s %9s %9s %11s  %s\n' names "pack MiB" "list MiB" "unpack MiB" \
        "bytes a name over the first count (pack, unpack)"
    for c in "$@"; do
        rm -rf "${dir:?}"/*
        mkdir -p "$dir/in"
        (cd "$dir/in" && seq -f '%06g' 0 $((c - 1)) | xargs touch)
        for which in "" b:; do
            local cli="$CLI"
            if [ -n "$which" ]; then
                [ -n "$OTHER_CLI" ] || continue
                cli="$OTHER_CLI"
            fi
            names_row "$cli" "$which" "$c" "$dir" first
        done
    done
    echo "load average after: $(loadavg)"
    rm -rf "$dir"
}

# names_row CLI LABEL COUNT FOLDER FIRST: the table's line for one companion; FIRST names the
# array of each label's first count and peaks.
names_row() {
    local cli="$1" label="$2" c="$3" dir="$4" attempt peaks=() p=""
    local -n firsts="$5"
    rm -rf "$dir/out" "$dir/arc" "$dir/key"
    mkdir "$dir/out"
    # A new key may make a member's bytes into the end marker, which pack refuses.
    for ((attempt = 1; attempt <= PACK_TRIES; attempt++)); do
        rm -f "$dir/arc" "$dir/key"
        names_peak "$cli" "$dir/in" "$dir/pack.peak" "$c" pack --key-out ../key ../arc && break
    done
    if [ ! -s "$dir/arc" ]; then
        printf '%-9s %s\n' "$label$c" "not run: $(tail -1 "$dir/pack.peak")"
        return 0
    fi
    peaks+=("$(tail -1 "$dir/pack.peak")")
    /usr/bin/time -f "%M" -o "$dir/list.peak" "$cli" list "$dir/arc" > /dev/null
    peaks+=("$(tail -1 "$dir/list.peak")")
    names_peak "$cli" "$dir/out" "$dir/unpack.peak" "$c" unpack --key-file ../key ../arc \
        || { echo "unpack of $c names failed: $(tail -1 "$dir/unpack.peak")" >&2; exit 1; }
    peaks+=("$(tail -1 "$dir/unpack.peak")")
    [ "$(cd "$dir/out" && names_sum)" = "$(cd "$dir/in" && names_sum)" ] \
        || { echo "unpack of $c names: other files than packed" >&2; exit 1; }
    if [ -z "${firsts[$label.count]:-}" ]; then
        firsts[$label.count]="$c" firsts[$label.pack]="${peaks[0]}" firsts[$label.unpack]="${peaks[2]}"
    else
        p="$(awk -v a="${peaks[0]}" -v b="${firsts[$label.pack]}" -v u="${peaks[2]}" \
            -v v="${firsts[$label.unpack]}" -v n="$((c - firsts[$label.count]))" \
            'BEGIN { printf "%.0f, %.0f", (a - b) * 1024 / n, (u - v) * 1024 / n }')"
    fi
    awk -v c="$label$c" -v a="${peaks[0]}" -v l="${peaks[1]}" -v u="${peaks[2]}" -v p="$p" \
        'BEGIN { printf "%-9s %9.1f %9.1f %11.1f  %s\n", c, a / 1024, l / 1024, u / 1024, p }'
}

# names_peak CLI FOLDER PEAK_FILE COUNT COMMAND ARGUMENT...: the companion's command run in
# FOLDER with the COUNT names 000000… after its arguments, its peak in KiB last in PEAK_FILE
# (or why it could not start).
names_peak() {
    local cli="$1" folder="$2" peak="$3" count="$4"
    shift 4
    (
        cd "$folder"
        ulimit -s 65536 2>/dev/null || true
        # shellcheck disable=SC2046 # one argument a name
        /usr/bin/time -f "%M" -o "$peak" "$cli" "$@" $(seq -f '%06g' 0 $((count - 1))) \
            > /dev/null 2> "$peak.err"
    ) || { cat "$peak.err" >> "$peak"; return 1; }
}

# The names of the files of the present folder and their sizes.
names_sum() {
    find . -type f -printf '%P %s\n' | sort | md5sum
}
