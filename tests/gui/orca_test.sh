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
VANTEREL_ATSPI_SCRIPT=orca_speech.py exec bash "$here/atspi_test.sh" "$@"
