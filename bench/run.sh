#!/usr/bin/env bash
# Speed and memory of vanterel-cli against plain copies of the same data, side by side in one
# run: each contender runs ROUNDS times, alternating with the others, and the best wall time of
# each is compared. Usage: bench/run.sh [SIZE_MIB [ROUNDS]] (default 1024 MiB, 7 rounds).
# Needs /usr/bin/time (Debian's "time").
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${VANTEREL_BUILD_DIR:-$ROOT/build}"
CLI="$BUILD/cli/vanterel-cli"
SIZE_MIB="${1:-1024}"
ROUNDS="${2:-7}"
WORK="$(mktemp -d "${BENCH_DIR:-${TMPDIR:-/tmp}}/vanterel-bench.XXXXXX")"
trap 'rm -rf "$WORK"' EXIT
[ -x "$CLI" ] || { echo "build first: scripts/test" >&2; exit 1; }

echo "data: $SIZE_MIB MiB, $ROUNDS rounds"
head -c "$((SIZE_MIB * 1024 * 1024))" /dev/urandom > "$WORK/src"

# measure NAME COMMAND...: appends "wall user maxrss_kib" to $WORK/NAME.t
measure() {
    local name="$1"; shift
    sync # every contender starts with nothing left to write back
    /usr/bin/time -f "%e %U %M" -a -o "$WORK/$name.t" "$@" > "$WORK/$name.out"
}
best() { sort -n -k1,1 "$WORK/$1.t" | head -1; }
field() { best "$1" | cut -d' ' -f"$2"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

"$CLI" pack "$WORK/arc" "$WORK/src" > /dev/null # only listed: its key is not needed
"$CLI" encrypt --length 200 "$WORK/src" "$WORK/enc" > "$WORK/key"
# shellcheck disable=SC2016 # the bash -c scripts take their paths as arguments
for _ in $(seq "$ROUNDS"); do
    measure copy-sync bash -c 'cat "$0" > "$1" && sync "$1"' "$WORK/src" "$WORK/out"
    rm -f "$WORK/out"
    measure encrypt "$CLI" encrypt --length 200 "$WORK/src" "$WORK/out"
    rm -f "$WORK/out"
    measure copy-sync-enc bash -c 'cat "$0" > "$1" && sync "$1"' "$WORK/enc" "$WORK/out"
    rm -f "$WORK/out"
    measure decrypt bash -c '"$0" decrypt "$1" "$2" < "$3"' "$CLI" "$WORK/enc" "$WORK/out" "$WORK/key"
    cmp -s "$WORK/src" "$WORK/out" || { echo "round trip: DIFFERENT" >&2; exit 1; }
    rm -f "$WORK/out"
    measure cat-null bash -c 'cat "$0" > /dev/null' "$WORK/arc"
    measure list "$CLI" list "$WORK/arc"
done

for name in copy-sync encrypt copy-sync-enc decrypt cat-null list; do
    printf '%-14s best wall %6.2f s   user %5.2f s   peak %6d KiB\n' "$name" \
        "$(field $name 1)" "$(field $name 2)" "$(field $name 3)"
done
echo
echo "encrypt / (cat + sync)       $(ratio "$(field encrypt 1)" "$(field copy-sync 1)")   (bound <= 1.30)"
echo "decrypt / (cat + sync)       $(ratio "$(field decrypt 1)" "$(field copy-sync-enc 1)")   (bound <= 1.30)"
echo "list / (cat > /dev/null)     $(ratio "$(field list 1)" "$(field cat-null 1)")   (bound <= 2.00)"
echo "user / wall, encrypt         $(ratio "$(field encrypt 2)" "$(field encrypt 1)")   (bound <= 0.10)"
echo "user / wall, decrypt         $(ratio "$(field decrypt 2)" "$(field decrypt 1)")   (bound <= 0.10)"
echo "peak memory, MiB             encrypt $(( $(field encrypt 3) / 1024 )), decrypt $(( $(field decrypt 3) / 1024 )), list $(( $(field list 3) / 1024 ))   (bound <= 48)"
echo
"$BUILD/bench/transform_bench"
if [ -x "$BUILD/bench/gui_pass_bench" ]; then
    echo
    head -c "$((SIZE_MIB * 1024 * 1024))" /dev/urandom > "$WORK/src"
    QT_QPA_PLATFORM=offscreen "$BUILD/bench/gui_pass_bench" "$WORK/src" "$ROUNDS"
fi
