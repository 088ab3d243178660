#!/usr/bin/env bash
# Runs atspi_windows.py where what it needs is installed: an X server (Xvfb), a D-Bus daemon,
# the accessibility bus (at-spi2-core) and Python's AT-SPI client (python3-pyatspi, for the
# system's Python). Skips (status 77) and says what is missing otherwise.
# Usage: atspi_test.sh PROGRAM PASSWORD_FILE PASSWORD
set -euo pipefail
here="$(dirname "${BASH_SOURCE[0]}")"
python=/usr/bin/python3
skip() {
    echo "SKIP: $1" >&2
    exit 77
}
command -v Xvfb >/dev/null 2>&1 || skip "no Xvfb (Debian: xvfb)"
command -v dbus-daemon >/dev/null 2>&1 || skip "no dbus-daemon (Debian: dbus-daemon)"
launcher=
for folder in /usr/libexec /usr/lib/at-spi2-core /usr/lib/at-spi2; do
    [ -x "$folder/at-spi-bus-launcher" ] && launcher="$folder/at-spi-bus-launcher"
done
[ -n "$launcher" ] || skip "no at-spi-bus-launcher (Debian: at-spi2-core)"
if ! [ -x "$python" ] || ! "$python" -c 'import pyatspi' 2>/dev/null; then
    skip "no AT-SPI client for $python (Debian: python3-pyatspi)"
fi
# orca_test.sh runs another script of this folder with the same needs.
exec "$python" "$here/${VANTEREL_ATSPI_SCRIPT:-atspi_windows.py}" "$launcher" "$@"
