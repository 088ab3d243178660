#!/usr/bin/env bash
# cmake --install puts everything in place, and the desktop launcher starts the program in a
# per-user folder with the installation's password file, never replacing the user's own.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in bin/vanterel bin/vanterel-cli bin/vanterel-start share/vanterel/md5 \
         share/applications/vanterel.desktop share/icons/hicolor/256x256/apps/vanterel.png \
         share/mime/packages/vanterel.xml; do
    [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
grep -q '^Exec=vanterel-start %F$' "$work/prefix/share/applications/vanterel.desktop"
# Opened for its own encrypted files only, never offered as the opener of any file at all.
grep -qx 'MimeType=application/x-vanterel-encrypted;' "$work/prefix/share/applications/vanterel.desktop"
grep -q 'glob pattern="\*.enc" weight="10"' "$work/prefix/share/mime/packages/vanterel.xml"
cmp -s "$work/prefix/share/vanterel/md5" "$build/md5"

# The launcher with the program replaced by pwd: it runs in the per-user folder, which is the
# user's alone, as is the password file copied into it, whatever the umask.
started_in="$(umask 022 && XDG_DATA_HOME="$work/data" VANTEREL_BIN=pwd "$work/prefix/bin/vanterel-start")"
[ "$started_in" = "$work/data/vanterel" ] || { echo "started in $started_in"; exit 1; }
cmp -s "$work/data/vanterel/md5" "$build/md5"
for private in "$work/data/vanterel:700" "$work/data/vanterel/md5:600"; do
    mode="$(stat -c %a "${private%:*}")"
    [ "$mode" = "${private##*:}" ] || { echo "${private%:*} is $mode"; exit 1; }
done
# Under the name vanterel-encrypt the launcher starts the program under that name, with the
# files named relative to where it was started in full; the program replaced by cat shows both.
printf 'its contents' > "$work/a file"
shown="$(cd "$work" && XDG_DATA_HOME="$work/data" VANTEREL_BIN=cat \
    "$work/prefix/bin/vanterel-encrypt" /proc/self/cmdline 'a file' | tr '\0' '|')"
expected="vanterel-encrypt|/proc/self/cmdline|$work/a file|its contents"
[ "$shown" = "$expected" ] || { echo "vanterel-encrypt ran '$shown', not '$expected'"; exit 1; }
printf 'changed by the user' > "$work/data/vanterel/md5"
XDG_DATA_HOME="$work/data" VANTEREL_BIN=true "$work/prefix/bin/vanterel-start"
[ "$(cat "$work/data/vanterel/md5")" = "changed by the user" ]
# Without a display, or with one that cannot be reached, the installed program and its
# launcher say so in Russian and end with status 1, instead of Qt's abort.
for display in "" ":vanterel-none"; do
    for program in vanterel vanterel-start; do
        status=0
        message="$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY="$display" \
            XDG_DATA_HOME="$work/data" "$work/prefix/bin/$program" 2>&1 >/dev/null)" || status=$?
        [ "$status" -eq 1 ] || { echo "$program with DISPLAY='$display': status $status"; exit 1; }
        [[ $message == "vanterel: "*"диспле"* ]] || { echo "$program: '$message'"; exit 1; }
    done
done
echo "install test passed"
