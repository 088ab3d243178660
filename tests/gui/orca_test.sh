#!/usr/bin/env bash
# Runs orca_speech.py where what it needs is installed: what atspi_test.sh needs, and the
# screen reader (orca), its speech server (speech-dispatcher) and the keyboard (xdotool).
# Skips (status 77) and says what is missing otherwise.
# Usage: orca_test.sh PROGRAM PASSWORD_FILE PASSWORD
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
skip() {
    echo "SKIP: $1" >&2
    exit 77
}
command -v orca >/dev/null 2>&1 || skip "no screen reader (Debian: orca)"
command -v speech-dispatcher >/dev/null 2>&1 || skip "no speech server (Debian: speech-dispatcher)"
command -v xdotool >/dev/null 2>&1 || skip "no keyboard for the display (Debian: xdotool)"
# Orca will not start beside another Orca of this user (the user's own screen reader, or the
# Orca of a test run beside this one), and --replace would end that one. As root the test runs
# in a process-number space of its own, where its Orca sees no other; an ordinary user's test
# skips while an Orca of theirs runs.
if [ -z "${VANTEREL_ORCA_ALONE:-}" ]; then
    if [ "$(id -u)" = 0 ] && unshare --pid --fork --mount-proc --kill-child true 2>/dev/null; then
        VANTEREL_ORCA_ALONE=1 exec unshare --pid --fork --mount-proc --kill-child \
            bash "${BASH_SOURCE[0]}" "$@"
    fi
    if pgrep -u "$(id -u)" -x orca >/dev/null; then
        skip "an Orca of this user runs, beside which Orca does not start"
    fi
fi
VANTEREL_ATSPI_SCRIPT=orca_speech.py exec bash "$here/atspi_test.sh" "$@"
