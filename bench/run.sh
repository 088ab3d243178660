#!/usr/bin/env bash
# Speed and memory of vanterel-cli and of the desktop program against the machine's limits and
# against the tools a user might pick instead, side by side in one run (see README.md).
#
# Usage: bench/run.sh [-r ROUNDS] [-s SECTIONS] [-o PATTERN] [-b BUILD] [SIZE_MIB...]
#   -r  rounds per table (default 7)
#   -s  which tables, comma-separated (default files,many,names,start,gui):
#       files  one file and archives of it, for each SIZE_MIB (default 1024 and 4096)
#       many   archives of 1,000 and of 10,000 files of 4 KiB (BENCH_MANY overrides the counts)
#       names  the companion's peak memory with 1,000, 100,000 and 400,000 names on its command
#              line (BENCH_NAMES overrides the counts; see README.md)
#       start  the desktop program's start against the smallest Qt Widgets program's
#       gui    the window's pass against the companion's (gui_pass_bench)
#   -o  time only the contenders whose name matches this extended pattern (their references
#       are run beside them all the same)
#   -b  also time the companion of another build folder (a change against the code it
#       changes): each of its runs is named "b:" and the contender's name, and is paired with
#       the contender's references and with the contender itself
#
# Every contender that is not itself a reference is paired, in every round, with a run of each
# of its references right before or right after it (which side turning by round), and its
# table line gives the median of those paired ratios: the disk's slow and fast spells, which
# last longer than a pair, fall on both sides of each ratio. Every output is timed until it is
# on stable storage: each command is followed, inside its timing, by `sync` of the files and
# folder it wrote. What a contender reads is read once more right before its run, outside the
# timing. The order of the contenders turns by one each round. Each table gives the load
# average before and after it. Tools that are missing are installed here when run as root
# (Debian), and named as skipped otherwise.
set -euo pipefail
export LC_ALL=C
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTEREL_BUILD_DIR:-$ROOT/build}"
CLI="$BUILD/cli/vanterel-cli"
LOOP="$BUILD/bench/copy_loop"
ROUNDS=7
SECTIONS=files,many,names,start,gui
ONLY=.
OTHER_CLI=""
# The usage is the one of the comment at the top of this file.
usage() {
    sed -n '/^# Usage:/,/^#$/{/^#$/d; s/^# \{0,1\}//; p}' "${BASH_SOURCE[0]}"
}
[ "${1:-}" = --help ] && { usage; exit 0; }
while getopts ":hr:s:o:b:" opt; do
    case "$opt" in
        h) usage; exit 0 ;;
        r) ROUNDS="$OPTARG" ;;
        s) SECTIONS="$OPTARG" ;;
        o) ONLY="$OPTARG" ;;
        b) OTHER_CLI="$OPTARG/cli/vanterel-cli" ;;
        :) echo "bench/run.sh: -$OPTARG needs a value" >&2; usage >&2; exit 2 ;;
        *) echo "bench/run.sh: unknown option -$OPTARG" >&2; usage >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
case "$ROUNDS" in
    '' | *[!0-9]* | 0) echo "bench/run.sh: -r takes a whole number of rounds, got '$ROUNDS'" >&2; exit 2 ;;
esac
for size in "$@"; do
    case "$size" in
        '' | *[!0-9]* | 0) echo "bench/run.sh: a size is a whole number of MiB, got '$size'" >&2; exit 2 ;;
    esac
done
SIZES=("$@")
[ ${#SIZES[@]} -gt 0 ] || SIZES=(1024 4096)
read -r -a MANY <<< "${BENCH_MANY:-1000 10000}"
read -r -a NAMES <<< "${BENCH_NAMES:-1000 100000 400000}"
if [ ! -x "$CLI" ] || [ ! -x "$LOOP" ]; then
    echo "build first: scripts/test" >&2
    exit 1
fi
if [ -n "$OTHER_CLI" ] && [ ! -x "$OTHER_CLI" ]; then
    echo "bench/run.sh: -b names no build folder with a companion: $OTHER_CLI" >&2
    exit 2
fi
section() { [[ ",$SECTIONS," == *",$1,"* ]]; }

# The other tools, where they can be had, and what the bench itself needs: /usr/bin/time for
# the peak memory, gpg-agent for gpg, Xvfb for the start without a display.
install_tools() {
    local missing=() pair
    for pair in /usr/bin/time:time openssl:openssl age:age gpg:gnupg gpg-agent:gpg-agent \
        7z:p7zip-full ccrypt:ccrypt tar:tar taskset:util-linux Xvfb:xvfb; do
        command -v "${pair%%:*}" >/dev/null 2>&1 || missing+=("${pair#*:}")
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
        echo "not installed, skipped: ${missing[*]} (install them as root to compare)" >&2
        return 0
    fi
    echo "installing for comparison: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
        --no-install-recommends "${missing[@]}" >/dev/null 2>&1 \
        || echo "could not install: ${missing[*]} (skipped)" >&2
}
install_tools
have() { command -v "$1" >/dev/null 2>&1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian: apt-get install time)" >&2; exit 1; }
for tool in openssl age gpg 7z ccrypt taskset Xvfb; do
    have "$tool" || echo "SKIPPED: $tool is not installed; its lines are missing below" >&2
done

WORK="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/vanterel-bench.XXXXXX")"
export GNUPGHOME="$WORK/gnupg"
XVFB_PID=""
NAMES_DIR="" # the names table's files, in memory where they can be
# gpg starts an agent for its home; it goes with the rest, and so does our own display.
cleanup() {
    gpgconf --kill gpg-agent >/dev/null 2>&1 || true
    [ -z "$XVFB_PID" ] || kill "$XVFB_PID" 2>/dev/null || true
    rm -rf "$WORK" ${NAMES_DIR:+"$NAMES_DIR"}
}
trap cleanup EXIT
mkdir -m 700 "$GNUPGHOME"
if have age-keygen; then
    age-keygen -o "$WORK/age.key" 2>/dev/null
    AGE_RECIPIENT="$(age-keygen -y "$WORK/age.key")"
fi

# shellcheck source=bench/pairs.sh
source "$ROOT/bench/pairs.sh"
# shellcheck source=bench/names.sh
source "$ROOT/bench/names.sh"

# The variables a contender's command line sees (run by bash):
#   E encrypted file, K its key, P the eight parts, A their archive, KA its key, M an archive of
#   many files, KM its key, T a tar of the same files, C how many, PIECE the size of each, SMALL
#   their folder, O output file, D output folder, N size in 256 KiB blocks.
if section files; then
    for size in "${SIZES[@]}"; do
        S="$WORK/src" E="$WORK/enc" K="$WORK/key" KA="$WORK/arc.key" A="$WORK/arc"
        N=$((size * 4)) M="" T=""
        head -c "$((size * 1024 * 1024))" /dev/urandom > "$S"
        split -n 8 -d -a 1 "$S" "$S.part"
        P="$S.part"
        "$CLI" encrypt --length 200 "$S" "$E" > "$K"
        pack_retrying "$KA" "$A" "$S".part?
        C=0
        # The 1,000 parts only up to 1 GiB: what is read must stay in the page cache.
        if ((size <= 1024)); then
            C=1000
            SMALL="$WORK/parts"
            mkdir "$SMALL"
            split -n "$C" -d -a 3 "$S" "$SMALL/"
            PIECE=$(stat -c %s "$SMALL/000")
            make_many_archives
        fi
        SUM="$(md5sum < "$S")"
        rm "$S" # the parts and the encrypted copy are read instead: one copy less in the cache
        CONTENDERS=(
            "dd sync||dd if=/dev/zero of=\"\$O\" bs=256K count=\"\$N\" conv=fdatasync status=none"
            "dd direct||dd if=/dev/zero of=\"\$O\" bs=1M count=\"\$((N / 4))\" oflag=direct conv=fdatasync status=none"
            "cat||cat \"\$A\" > /dev/null"
            "encrypt|dd sync,dd direct|\"\$CLI\" encrypt --length 200 \"\$E\" \"\$O\" > /dev/null"
            "decrypt|dd sync,dd direct|\"\$CLI\" decrypt \"\$E\" \"\$O\" < \"\$K\""
            "pack 8|dd sync,dd direct|\"\$CLI\" pack --length 200 \"\$O\" \"\$P\"? > /dev/null"
            "unpack 8|dd sync,dd direct|\"\$CLI\" unpack \"\$A\" \"\$D\"/{1..8} < \"\$KA\""
            "list|cat|\"\$CLI\" list \"\$A\" > /dev/null"
            "cat+sync|dd sync,encrypt|cat \"\$E\" > \"\$O\" && sync \"\$O\""
            "dd+fdatasync|dd sync,encrypt|dd if=\"\$E\" of=\"\$O\" bs=256K conv=fdatasync status=none"
        )
        if have taskset; then
            CONTENDERS+=(
                "cat 1 core||taskset -c 0 cat \"\$A\" > /dev/null"
                "list 1 core|cat 1 core|taskset -c 0 \"\$CLI\" list \"\$A\" > /dev/null"
            )
        fi
        ((C == 0)) || CONTENDERS+=("${UNPACK_MANY[@]}")
        add_peers
        add_other_build
        run_table "$size MiB" "$((size * 1048576))"
        rm -rf "$WORK/parts" "$E" "$A" "$S".part? "$M" "$T"
    done
fi

if section many; then
    for C in "${MANY[@]}"; do
        SMALL="$WORK/small" PIECE=4096
        mkdir "$SMALL"
        for ((i = 0; i < C; i++)); do
            head -c 4096 /dev/urandom > "$SMALL/$(printf '%05d' "$i")"
        done
        SUM="$(cat "$SMALL"/* | md5sum)"
        make_many_archives
        CONTENDERS=(
            "C loop pack||\"\$LOOP\" join \"\$O\" \"\$SMALL\"/*"
            "tar pack||tar cf \"\$O\" -C \"\$SMALL\" ."
            "pack $C|C loop pack,tar pack|\"\$CLI\" pack --length 200 \"\$O\" \"\$SMALL\"/* > /dev/null"
            "${UNPACK_MANY[@]}"
        )
        add_other_build
        run_table "$C files of 4 KiB" "$((C * 4096))"
        rm -rf "$SMALL" "$M" "$T"
    done
fi

if section names; then
    run_names_table "${NAMES[@]}"
fi

if section start; then
    if [ -z "${DISPLAY:-}" ] && have Xvfb; then
        for ((n = 90; n < 110; n++)); do [ -e "/tmp/.X11-unix/X$n" ] || break; done
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        XVFB_PID=$!
        export DISPLAY=":$n"
        for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
    fi
    if [ -n "${DISPLAY:-}" ] && [ -x "$BUILD/bench/start_program" ]; then
        run_start_table
    else
        echo "SKIPPED: the start needs a display (Xvfb) and the desktop program built" >&2
    fi
fi

if section gui && [ -x "$BUILD/bench/gui_pass_bench" ]; then
    echo
    head -c "$((SIZES[0] * 1024 * 1024))" /dev/urandom > "$WORK/src"
    echo "load average (1, 5, 15 min) before: $(loadavg)"
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/gui_pass_bench" "$WORK/src" "$ROUNDS"
    echo "load average after: $(loadavg)"
fi
