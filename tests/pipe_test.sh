#!/usr/bin/env bash
# A folder through pipes: tar into the companion with the key going to a file, the data on
# standard input and output, and back with the key read from that file, into tar again.
set -euo pipefail
cli="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "pipe test: $*" >&2; exit 1; }
cd "$work"
mkdir -p "some/dir/под папка"
printf 'первая строка\n' >some/dir/a.txt
head -c 300000 /dev/urandom >"some/dir/под папка/b c.bin"

tar c some/dir | "$cli" encrypt --key-out k /dev/stdin /dev/stdout >x.enc
[ "$(stat -c %a k)" = 600 ] || fail "the key file's mode is $(stat -c %a k), not 600"
grep -qxE '[0-8]{6}' k || fail "the key file holds '$(cat k)', not one key line"
cmp -s x.enc <(tar c some/dir) && fail "the data went through unencrypted"

"$cli" decrypt --key-file k /dev/stdin /dev/stdout <x.enc | tar t >listing
tar c some/dir | tar t | diff - listing || fail "the listing differs"
mkdir back
"$cli" decrypt --key-file k /dev/stdin /dev/stdout <x.enc | tar x -C back
diff -r some back/some || fail "the folder came back different"

# A key file that exists already is refused before a byte reaches the pipe.
status=0
tar c some/dir | "$cli" encrypt --key-out k /dev/stdin /dev/stdout >y.enc 2>err || status=$?
[ "$status" = 1 ] || fail "encrypt over an existing key file: status $status"
[ ! -s y.enc ] || fail "encrypt over an existing key file wrote data"
grep -q 'уже есть' err || fail "no reason given: $(cat err)"
echo "pipe test passed"
