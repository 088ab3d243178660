#!/usr/bin/env bash
# A pass in another process-number space (a container) that writes a named temporary file into
# a shared folder keeps it while a pass of this space writes into that folder: numbers of one
# space mean nothing in another, and the cleanup of leftovers judges only its own.
# Usage: pidspace_test.sh CLI NOTMPFILE-LIBRARY. Skips (77) where new spaces cannot be made.
set -euo pipefail
cli="$1"
notmpfile="$2"
if [ "$(id -u)" -ne 0 ] || ! unshare --pid --fork --mount-proc true 2>/dev/null; then
    echo "SKIP: making a process-number space takes root and unshare"
    exit 77
fi
work="$(mktemp -d)"
writer=""
trap '[ -n "$writer" ] && exec 3>&-; rm -rf "$work"' EXIT
fail() { echo "pid space test: $*" >&2; exit 1; }
cd "$work"
mkfifo source
head -c 300000 /dev/urandom >data
head -c 1000 /dev/urandom >other
# Its process number is one that no process of this space has.
# shellcheck disable=SC2016 # expanded by the inner shell
unshare --pid --fork --mount-proc sh -c \
    'echo 30000 >/proc/sys/kernel/ns_last_pid && env LD_PRELOAD="$1" "$2" encrypt \
        --key-out key1 source out1' sh "$notmpfile" "$cli" 2>err1 &
contained=$!
exec 3>source
writer=yes
head -c 100000 data >&3
for _ in $(seq 100); do
    compgen -G 'out1.vanterel-*' >/dev/null && break
    sleep 0.1
done
temporary="$(compgen -G 'out1.vanterel-*')" || fail "the contained pass made no temporary file"
"$cli" encrypt --key-out key2 other out2 >/dev/null
[ -e "$temporary" ] || fail "the contained pass's temporary file was removed"
tail -c +100001 data >&3
exec 3>&-
writer=""
wait "$contained" || fail "the contained pass failed: $(cat err1)"
[ "$(stat -c %s out1)" = 300000 ] || fail "the contained pass's output is not whole"
