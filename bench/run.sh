#!/usr/bin/env bash
# Speed and memory of vanterel-cli against the machine's limits and against the tools a user
# might pick instead, side by side in one run. For each size every contender runs once per
# round, the order turning by one each round, and each run is paired with a run of its limit
# right before or right after it (the two orders alternating by round): the write limit (dd
# of zeros with fdatasync, same size, same folder) or, for list, the read limit (cat ARCHIVE
# > /dev/null). The table shows the median time of each and the median of its ratios to the
# limit run beside it, so that the disk's own slow and fast spells, which last longer than a
# pair, fall on both sides of each ratio. Every output is timed until it is on stable
# storage: each contender's command is followed, inside its timing, by `sync` of the files and
# folder it wrote (our own commands flush their outputs themselves; a peer's output would
# otherwise be timed while still in the page cache). Beside each ratio to the limit stands the
# peer's median time over ours for the same work (encrypt for the single-file tools). A run
# that fails stops the bench, but for pack: a new key may, once in a few hundred packs of
# 4 GiB, make a member's bytes into the end marker, which pack refuses; it is run again.
#
# Usage: bench/run.sh [-r ROUNDS] [SIZE_MIB...]   (default: 7 rounds of 1024 and 4096 MiB)
# The data goes into BENCH_DIR (default: TMPDIR or /tmp): it needs about five times the
# largest size. What is read stays in the page cache of a machine with 24 GiB at 4 GiB: the
# single-file tools read the encrypted file (random bytes, as the source was), the source
# itself is removed once its eight parts, its encrypted copy and the archives are made (the
# outputs are checked against its checksum), and the 1,000-member archive is made only for
# sizes up to 1 GiB. Measured at 4 GiB with every processor busy: with four copies of the
# size in the cache, encrypt took 1.36 times the write limit; with its source alone, 0.88. What a
# contender reads is read once more right before its run, outside the timing. Tools that are
# not installed are installed here when run as root (Debian), and skipped otherwise. Each
# table says the load average before and after its runs.
set -euo pipefail
export LC_ALL=C
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTEREL_BUILD_DIR:-$ROOT/build}"
CLI="$BUILD/cli/vanterel-cli"
ROUNDS=7
while getopts "r:" opt; do
    case "$opt" in
        r) ROUNDS="$OPTARG" ;;
        *) echo "usage: bench/run.sh [-r ROUNDS] [SIZE_MIB...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(1024 4096)
[ -x "$CLI" ] || { echo "build first: scripts/test" >&2; exit 1; }

# The other tools, where they can be had, and what the bench itself needs: /usr/bin/time for
# the peak memory, gpg-agent for gpg.
install_tools() {
    local missing=() pair
    for pair in /usr/bin/time:time openssl:openssl age:age gpg:gnupg gpg-agent:gpg-agent \
        7z:p7zip-full; do
        command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
    done
    [ ${#missing[@]} -gt 0 ] && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1 || return 0
    echo "installing for comparison: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends "${missing[@]}" >/dev/null 2>&1 || echo "could not install: ${missing[*]} (skipped)"
}
install_tools
have() { command -v "$1" >/dev/null 2>&1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian: apt-get install time)" >&2; exit 1; }

WORK="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/vanterel-bench.XXXXXX")"
export GNUPGHOME="$WORK/gnupg"
# gpg starts an agent for its home; it goes with the rest.
trap 'gpgconf --kill gpg-agent >/dev/null 2>&1 || true; rm -rf "$WORK"' EXIT
mkdir -m 700 "$GNUPGHOME"
if have age-keygen; then
    age-keygen -o "$WORK/age.key" 2>/dev/null
    AGE_RECIPIENT="$(age-keygen -y "$WORK/age.key")"
fi

# Each contender: a name and a command line run by bash with these variables set.
#   S source file, P its eight parts, E encrypted file, K its key, A archive of the parts, KA its key,
#   O output file, D output folder, N size in 256 KiB blocks, M the archive of 1,000 parts and KM
#   its key, NAMES the 1,000 file names for its unpack.
# gpg runs without compression, as every other contender does.
CONTENDERS=(
    "write limit|dd if=/dev/zero of=\"\$O\" bs=256K count=\"\$N\" conv=fdatasync status=none"
    "read limit|cat \"\$A\" > /dev/null"
    "encrypt|\"\$CLI\" encrypt --length 200 \"\$E\" \"\$O\" > /dev/null"
    "decrypt|\"\$CLI\" decrypt \"\$E\" \"\$O\" < \"\$K\""
    "pack 8|\"\$CLI\" pack --length 200 \"\$O\" \"\${P[@]}\" > /dev/null"
    "unpack 8|\"\$CLI\" unpack \"\$A\" \"\$D\"/1 \"\$D\"/2 \"\$D\"/3 \"\$D\"/4 \"\$D\"/5 \"\$D\"/6 \"\$D\"/7 \"\$D\"/8 < \"\$KA\""
    "unpack 1000|\"\$CLI\" unpack \"\$M\" \$NAMES < \"\$KM\""
    "list|\"\$CLI\" list \"\$A\" > /dev/null"
    "cat+sync|cat \"\$E\" > \"\$O\" && sync \"\$O\""
    "dd+fdatasync|dd if=\"\$E\" of=\"\$O\" bs=256K conv=fdatasync status=none"
)
have openssl && CONTENDERS+=("openssl ctr|openssl enc -aes-256-ctr -pbkdf2 -pass pass:bench -in \"\$E\" -out \"\$O\"")
have age && [ -n "${AGE_RECIPIENT:-}" ] && CONTENDERS+=("age|age -r \"$AGE_RECIPIENT\" -o \"\$O\" \"\$E\"")
have gpg && CONTENDERS+=("gpg|gpg --batch --quiet --pinentry-mode loopback --passphrase bench --compress-algo none --symmetric -o \"\$O\" \"\$E\"")
have 7z && CONTENDERS+=("7z -mx=0|7z a -bd -bso0 -bsp0 -pbench -mx=0 \"\$O.7z\" \"\$E\"")

# How many times a pack is tried, each with a new key, before the bench gives up.
PACK_TRIES=3

# run_one INDEX: runs contender INDEX once, appending "seconds peak_kib" to its record, and
# leaves the seconds in LAST.
run_one() {
    local name="${CONTENDERS[$1]%%|*}" command="${CONTENDERS[$1]#*|}"
    # What it reads is read once before, outside the timing: a virtual machine may have taken
    # back some of its cached pages since (measured at 4 GiB: 0.4 GiB of the 4 GiB encrypted
    # file gone after a few runs, with 5.9 GiB free), and the run would time their reading too.
    local inputs=()
    case "$command" in *\"\$E\"*) inputs+=("$E") ;; esac
    case "$command" in *\"\$A\"*) inputs+=("$A") ;; esac
    case "$command" in *\"\$M\"*) inputs+=("$M") ;; esac
    case "$command" in *\$\{P\[@\]\}*) inputs+=("$S".part?) ;; esac
    [ ${#inputs[@]} -eq 0 ] || cat "${inputs[@]}" > /dev/null
    local attempt start end
    for ((attempt = 1; attempt <= PACK_TRIES; attempt++)); do
        rm -rf "$O" "$O.7z" "$D"
        mkdir "$D"
        sync # nothing of the previous contender is left to write back
        start="$EPOCHREALTIME"
        if /usr/bin/time -f "%M" -o "$WORK/peak" \
            env S="$S" E="$E" K="$K" KA="$KA" A="$A" O="$O" D="$D" N="$N" CLI="$CLI" M="$M" \
            KM="$KM" NAMES="$NAMES" \
            bash -c "P=(\"\$S\".part?); { $command; } && { $FLUSH; }" > /dev/null; then
            break
        fi
        # A run that failed is no timing; only pack may fail by chance (see above).
        if [ "$name" != "pack 8" ] || ((attempt == PACK_TRIES)); then
            echo "$name failed" >&2
            exit 1
        fi
        echo "$name: failed with its new key, run again" >&2
    done
    end="$EPOCHREALTIME"
    LAST="$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')"
    echo "$LAST $(cat "$WORK/peak")" >> "$WORK/$1.t"
    if [ "$name" = decrypt ]; then
        [ "$(md5sum < "$O")" = "$SUM" ] || { echo "decrypt: wrong bytes" >&2; exit 1; }
    fi
    if [ "$name" = "unpack 8" ]; then
        [ "$(cat "$D"/{1..8} | md5sum)" = "$SUM" ] || { echo "unpack: wrong bytes" >&2; exit 1; }
    fi
    if [ "$name" = "unpack 1000" ]; then
        [ "$(cat "$D"/{1..1000} | md5sum)" = "$SUM" ] || { echo "unpack 1000: wrong bytes" >&2; exit 1; }
    fi
}

# What every contender's timing ends with: its outputs and their folder on stable storage.
# shellcheck disable=SC2016 # expanded by the contender's own shell
FLUSH='set --; for f in "$O" "$O.7z" "$D" "$D"/*; do if [ -e "$f" ]; then set -- "$@" "$f"; fi; done; sync "$@"'

# pack_retrying KEY ARCHIVE FILE...: pack, writing the key to KEY; run again with another key
# if it was refused, as for the timed runs.
pack_retrying() {
    local key="$1" attempt
    shift
    for ((attempt = 1; attempt <= PACK_TRIES; attempt++)); do
        "$CLI" pack --length 200 "$@" > "$key" && return 0
    done
    return 1
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

for size in "${SIZES[@]}"; do
    S="$WORK/src" E="$WORK/enc" K="$WORK/key" KA="$WORK/arc.key" A="$WORK/arc" O="$WORK/out" D="$WORK/outdir"
    M="$WORK/arc1000" KM="$WORK/arc1000.key"
    N=$((size * 4))
    many=0
    ((size <= 1024)) && many=1
    head -c "$((size * 1024 * 1024))" /dev/urandom > "$S"
    split -n 8 -d -a 1 "$S" "$S.part"
    "$CLI" encrypt --length 200 "$S" "$E" > "$K"
    pack_retrying "$KA" "$A" "$S".part?
    if ((many)); then
        mkdir "$WORK/parts"
        split -n 1000 -d -a 3 "$S" "$WORK/parts/"
        pack_retrying "$KM" "$M" "$WORK/parts/"*
        rm -rf "$WORK/parts"
    fi
    SUM="$(md5sum < "$S")"
    rm "$S" # its parts and its encrypted copy are read instead: one copy less in the cache
    NAMES="$(printf "$D/%s " $(seq 1000))"
    rm -f "$WORK"/*.t "$WORK"/*.r
    load_before="$(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
    count=${#CONTENDERS[@]}
    for ((round = 0; round < ROUNDS; round++)); do
        for ((j = 0; j < count - 2; j++)); do
            i=$((2 + (j + round) % (count - 2)))
            ((many)) || [ "${CONTENDERS[$i]%%|*}" != "unpack 1000" ] || continue
            limit=0
            [ "${CONTENDERS[$i]%%|*}" = list ] && limit=1
            if ((round % 2 == 0)); then
                run_one "$limit"
                ref="$LAST"
                run_one "$i"
            else
                run_one "$i"
                run_one "$limit"
                ref="$LAST"
            fi
            awk -v t="$(tail -1 "$WORK/$i.t" | cut -d' ' -f1)" -v r="$ref" \
                'BEGIN { printf "%.4f\n", t / r }' >> "$WORK/$i.r"
        done
    done
    rm -rf "$O" "$O.7z" "$D"

    echo
    echo "$size MiB, $ROUNDS rounds, each run paired with a run of its limit (page cache warm for the sources)"
    echo "load average (1, 5, 15 min) before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo unknown)"
    printf '%-14s %9s %15s %7s %13s %8s %9s %9s\n' "" "median s" "spread min-max" "ratio" \
        "ratio spread" "MB/s" "peak MiB" "÷ ours"
    ours=""
    for ((i = 0; i < count; i++)); do
        [ "${CONTENDERS[$i]%%|*}" = encrypt ] && ours="$(cut -d' ' -f1 "$WORK/$i.t" | median)"
    done
    for ((i = 0; i < count; i++)); do
        name="${CONTENDERS[$i]%%|*}"
        [ -s "$WORK/$i.t" ] || continue
        times="$(cut -d' ' -f1 "$WORK/$i.t")"
        med="$(median <<< "$times")"
        lo="$(sort -n <<< "$times" | head -1)"
        hi="$(sort -n <<< "$times" | tail -1)"
        peak="$(cut -d' ' -f2 "$WORK/$i.t" | sort -n | tail -1)"
        ratio=1 rlo=1 rhi=1 against="w"
        if [ "$name" = list ] || [ "$name" = "read limit" ]; then against="r"; fi
        if [ -s "$WORK/$i.r" ]; then
            ratio="$(median < "$WORK/$i.r")"
            rlo="$(sort -n "$WORK/$i.r" | head -1)"
            rhi="$(sort -n "$WORK/$i.r" | tail -1)"
        fi
        # A peer's median over our encrypt's, for the tools that do the same job.
        peer=0
        case "$name" in
            "openssl ctr" | age | gpg | "7z -mx=0" | "cat+sync" | "dd+fdatasync") peer=1 ;;
        esac
        awk -v n="$name" -v m="$med" -v lo="$lo" -v hi="$hi" -v q="$ratio" -v qlo="$rlo" \
            -v qhi="$rhi" -v a="$against" -v p="$peak" -v mib="$size" -v o="${ours:-0}" \
            -v peer="$peer" 'BEGIN {
                printf "%-14s %9.3f %7.3f-%-7.3f %5.2fx%s %6.2f-%-6.2f %8.0f %9.1f", n, m, lo, hi,
                    q, a, qlo, qhi, (m > 0 ? mib * 1.048576 / m : 0), p / 1024
                if (peer && o > 0) printf " %8.2fx", m / o
                printf "\n" }'
    done
    echo "ratio: median of each run's time over its paired run of the write limit (w) or the read limit (r)"
    echo "÷ ours: the peer's median time over our encrypt's; every output timed until it is on stable storage"
    rm -f "$S" "$S".part? "$E" "$A" "$M" "$KM"
done

if [ -x "$BUILD/bench/gui_pass_bench" ]; then
    echo
    head -c "$((SIZES[0] * 1024 * 1024))" /dev/urandom > "$WORK/src"
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/gui_pass_bench" "$WORK/src" "$ROUNDS"
fi
