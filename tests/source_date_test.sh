#!/usr/bin/env bash
# The time every build dates its pieces with (cmake/source-date.cmake): SOURCE_DATE_EPOCH when
# set, else the commit's time where git can read the checkout, as root in another user's
# checkout too, else the changelog's latest entry's, with the reason said on the console.
set -euo pipefail
source_dir="$1"
script="$source_dir/cmake/source-date.cmake"
unset SOURCE_DATE_EPOCH
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "source date test: $*" >&2; exit 1; }

# date_of TREE: the time the script gives for TREE; what it says goes to $work/said.
date_of() { cmake -DSOURCE_DIR="$1" -P "$script" 2>"$work/said"; }

tree="$work/tree"
mkdir -p "$tree/packaging"
changelog() {
    printf 'vanterel (1.5) unstable; urgency=medium\n\n  * A change.\n\n -- A Name <a@example.org>  %s\n' \
        "$1" >"$tree/packaging/changelog"
}

# Without .git: the changelog's time, the zone and the leap day counted (the values are
# dpkg-parsechangelog's for the same lines).
while IFS='|' read -r line expected; do
    changelog "$line"
    got="$(date_of "$tree")"
    [ "$got" = "$expected" ] || fail "the changelog's '$line' gives $got, not $expected"
done <<'CASES'
Mon, 21 Dec 2026 12:00:00 +0000|1797854400
Sun, 29 Feb 2032 23:59:59 -0130|1961717399
Thu, 01 Jan 1970 00:00:00 +0000|0
Tue, 1 Mar 2022 10:00:00 +0200|1646121600
Sat, 15 Jan 2000 01:02:03 +1400|947847723
CASES
changelog "Mon, 21 Dec 2026 12:00:00 +0000"
date_of "$tree" >/dev/null
grep -q 'packaging/changelog (not a git checkout' "$work/said" || fail "no reason said: $(cat "$work/said")"

# SOURCE_DATE_EPOCH, when set, whatever the tree; a value that is no number is refused.
[ "$(SOURCE_DATE_EPOCH=12345 cmake -DSOURCE_DIR="$tree" -P "$script" 2>/dev/null)" = 12345 ] ||
    fail "SOURCE_DATE_EPOCH is not taken"
if SOURCE_DATE_EPOCH=tomorrow cmake -DSOURCE_DIR="$tree" -P "$script" >/dev/null 2>&1; then
    fail "SOURCE_DATE_EPOCH=tomorrow is taken"
fi

# A git checkout: its commit's time.
git -C "$tree" init -q
git -C "$tree" add packaging/changelog
GIT_COMMITTER_DATE="2026-12-30T10:00:00Z" git -C "$tree" -c user.name=A -c user.email=a@example.org \
    commit -q -m "A commit"
commit_time="$(git -C "$tree" log -1 --format=%ct)"
[ "$(date_of "$tree")" = "$commit_time" ] ||
    fail "a git checkout is not dated with its commit's time: $(cat "$work/said")"
grep -q "the commit's time" "$work/said" || fail "the commit's time is not said: $(cat "$work/said")"

# As root in a checkout that belongs to another user, which git calls of dubious ownership.
if [ "$(id -u)" -eq 0 ]; then
    chown -R 65534:65534 "$tree"
    git -C "$tree" log -1 >/dev/null 2>&1 && echo "note: this git reads another user's checkout as root"
    [ "$(date_of "$tree")" = "$commit_time" ] ||
        fail "as root in another user's checkout: $(cat "$work/said")"
else
    echo "skipped: another user's checkout, which only root can make"
fi
echo "source date test passed"
