#!/usr/bin/env bash
# The .deb package: made from the build's install rules with the expected name, every piece
# in it, lintian without errors, the desktop entry, metainfo and manual pages valid, the
# completion answering, and the companion working from a throw-away root.
set -euo pipefail
build="$1" version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

# Without its tools or a manual page, the package is refused with the line that installs them.
check="$(dirname "${BASH_SOURCE[0]}")/../packaging/package-check.cmake"
mkdir "$work/stage"
if refusal="$(PATH="$work/stage" "$(command -v cmake)" -DCPACK_TEMPORARY_DIRECTORY="$work/stage" \
        -DCPACK_VANTEREL_MANUAL_PAGES=usr/share/man/man1/vanterel-cli.1.gz -P "$check" 2>&1)"; then
    fail "the package check passed without its tools"
fi
[[ $refusal == *"apt-get install -y --no-install-recommends file dpkg-dev help2man"* ]] \
    || fail "the package check's refusal: $refusal"

# The package is made and checked for every user; scripts/test installs what it takes (as
# root, or by the apt-get line it prints), and ctest run by hand without them skips, naming them.
missing=()
for tool in cpack:cmake dpkg-shlibdeps:dpkg-dev file:file lintian:lintian appstreamcli:appstream \
    desktop-file-validate:desktop-file-utils man:man-db help2man:help2man; do
    command -v "${tool%%:*}" >/dev/null 2>&1 || missing+=("${tool#*:}")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "skipped: the package test needs: apt-get install -y --no-install-recommends ${missing[*]}"
    exit 77
fi
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null 2>"$work/cpack.err" \
    || fail "cpack failed: $(cat "$work/cpack.err")"
# The source's placeholder addresses are pointed out when they are still set.
if grep -q '^VANTEREL_CONTACT:STRING=.*@example' "$build/CMakeCache.txt"; then
    grep -q 'VANTEREL_CONTACT is still the placeholder' "$work/cpack.err" || fail "no word on the placeholder contact"
fi
deb="$work/out/vanterel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/out")"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/contents"
for f in usr/bin/vanterel usr/bin/vanterel-cli usr/bin/vanterel-start usr/share/vanterel/md5 \
         usr/share/applications/vanterel.desktop usr/share/icons/hicolor/256x256/apps/vanterel.png \
         usr/share/mime/packages/vanterel.xml \
         usr/share/man/man1/vanterel.1.gz usr/share/man/man1/vanterel-cli.1.gz \
         usr/share/man/man1/vanterel-start.1.gz usr/share/man/ru/man1/vanterel.1.gz \
         usr/share/man/ru/man1/vanterel-cli.1.gz usr/share/man/ru/man1/vanterel-start.1.gz \
         usr/share/bash-completion/completions/vanterel-cli \
         usr/bin/vanterel-encrypt usr/bin/vanterel-decrypt \
         usr/share/man/man1/vanterel-encrypt.1.gz usr/share/man/ru/man1/vanterel-decrypt.1.gz \
         usr/share/kio/servicemenus/vanterel.desktop usr/share/nautilus-python/extensions/vanterel.py \
         usr/share/nemo/actions/vanterel-encrypt.nemo_action usr/share/nemo/actions/vanterel-decrypt.nemo_action \
         usr/share/Thunar/sendto/vanterel-encrypt.desktop usr/share/Thunar/sendto/vanterel-decrypt.desktop \
         usr/share/file-manager/actions/vanterel-encrypt.desktop \
         usr/share/file-manager/actions/vanterel-decrypt.desktop \
         usr/share/doc/vanterel/copyright usr/share/doc/vanterel/changelog.gz; do
    grep -qx "$f" "$work/contents" || fail "not in the package: $f"
done
grep -qx 'usr/share/metainfo/.*\.metainfo\.xml' "$work/contents" || fail "no metainfo in the package"
depends="$(dpkg-deb -f "$deb" Depends)"
for d in libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
    [[ $depends == *"$d"* ]] || fail "Depends lacks $d: $depends"
done
# A Wayland desktop gets the native plugin.
[[ "$(dpkg-deb -f "$deb" Recommends)" == *qt6-wayland* ]] || fail "Recommends lacks qt6-wayland"

lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors"
# The licence, in the form Debian's tools read, and for the software centres.
copyright="$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/vanterel/copyright)"
grep -qx 'License: GPL-3.0-or-later' <<<"$copyright" || fail "the copyright file gives no licence"
# grep reads to the end: one that quit at the match would end tar by SIGPIPE, which the
# pipeline's status would count as a failure.
dpkg-deb --fsys-tarfile "$deb" | tar -xO --wildcards './usr/share/metainfo/*.metainfo.xml' |
    grep '<project_license>GPL-3.0-or-later</project_license>' >/dev/null ||
    fail "the metainfo names no licence"

root="$work/root"
dpkg -x "$deb" "$root"
# Installed-Size counts the files alone, as dpkg-gencontrol does (each file in whole KiB, each
# folder and link as one), whatever file system the package was staged on.
counted="$(cd "$root" && find . -mindepth 1 \( -type f -printf '%s\n' -o -printf 'x\n' \) |
    awk '$1 == "x" { kib += 1; next } { kib += int(($1 + 1023) / 1024) } END { print kib }')"
[ "$(dpkg-deb -f "$deb" Installed-Size)" = "$counted" ] ||
    fail "Installed-Size $(dpkg-deb -f "$deb" Installed-Size), the files count $counted KiB"
desktop-file-validate "$root/usr/share/applications/vanterel.desktop" "$root"/usr/share/Thunar/sendto/*.desktop
# The file managers' entries each run the launcher under the name of their window, and are
# named in the program's own words in every language.
for action in encrypt decrypt; do
    case $action in
        encrypt) text="Зашифровать (Vanterel)" ;;
        decrypt) text="Расшифровать (Vanterel)" ;;
    esac
    [ "$(readlink "$root/usr/bin/vanterel-$action")" = vanterel-start ] || fail "vanterel-$action is no link to the launcher"
    for entry in usr/share/kio/servicemenus/vanterel.desktop usr/share/nemo/actions/vanterel-$action.nemo_action \
                 usr/share/Thunar/sendto/vanterel-$action.desktop usr/share/file-manager/actions/vanterel-$action.desktop \
                 usr/share/applications/vanterel.desktop; do
        grep -qx "Exec=vanterel-$action %F" "$root/$entry" || fail "$entry does not run vanterel-$action"
        grep -qx "Name=$text" "$root/$entry" || fail "$entry is not named «$text»"
    done
done
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null \
    || appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
# The English pages read cleanly whatever the locale, a minimal system's unset one included;
# the Russian ones wherever the terminal shows UTF-8.
for page in vanterel vanterel-cli vanterel-start; do
    for locale in "" C.UTF-8; do
        warnings="$(env -u LANG -u LANGUAGE LC_ALL="$locale" MANWIDTH=80 man --warnings \
            -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
        [ -z "$warnings" ] || fail "man $page with LC_ALL='$locale': $warnings"
    done
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/ru/man1/$page.1.gz" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man -L ru $page: $warnings"
done
# The English page of the companion names each of its commands and options.
help="$("$root/usr/bin/vanterel-cli" --help)"
english="$(zcat "$root/usr/share/man/man1/vanterel-cli.1.gz" | sed 's/\\-/-/g')"
for word in $(grep -oE -- '--[a-z-]+' <<<"$help") encrypt decrypt pack list unpack; do
    [[ $english == *"$word"* ]] || fail "the English page of vanterel-cli lacks $word"
done

# The companion from the unpacked root: a round trip through a file and its key.
cli="$root/usr/bin/vanterel-cli"
head -c 100000 /dev/urandom >"$work/plain"
"$cli" encrypt "$work/plain" "$work/enc" >"$work/key"
"$cli" decrypt "$work/enc" "$work/back" <"$work/key"
cmp -s "$work/plain" "$work/back" || fail "round trip through the packaged companion differs"
bash "$(dirname "${BASH_SOURCE[0]}")/pipe_test.sh" "$cli" >/dev/null

# The menu entry: its command, run from the unpacked root, starts the program in the user's
# own folder, which gets the installation's password file.
exec_line="$(sed -n '/^\[Desktop Entry\]/,/^\[/s/^Exec=//p' "$root/usr/share/applications/vanterel.desktop")"
[ "$exec_line" = "vanterel-start %F" ] || fail "the desktop entry runs '$exec_line'"
exec_line=vanterel-start # with no file
mkdir "$work/home"
HOME="$work/home" XDG_DATA_HOME='' QT_QPA_PLATFORM=offscreen "$root/usr/bin/$exec_line" &
program=$!
trap 'kill "$program" 2>/dev/null || true; rm -rf "$work"' EXIT
folder="$work/home/.local/share/vanterel"
# The launcher execs the program in its own process, whose name then becomes the program's.
for _ in $(seq 300); do
    [ "$(cat "/proc/$program/comm" 2>/dev/null)" = vanterel ] && break
    sleep 0.1
done
name="$(cat "/proc/$program/comm" 2>/dev/null || true)"
started="$(readlink "/proc/$program/exe" 2>/dev/null || true)"
cwd="$(readlink "/proc/$program/cwd" 2>/dev/null || true)"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
[ "$name" = vanterel ] || fail "the launcher did not start the program (its process is '$name')"
# A program that forbids core dumps hides its file and folder in /proc from all but root.
if [ "$(id -u)" -eq 0 ]; then
    [ "$started" = "$root/usr/bin/vanterel" ] || fail "the launcher started '$started'"
    [ "$cwd" = "$folder" ] || fail "the program started in '$cwd', not in '$folder'"
else
    echo "note: as an ordinary user the program's file and folder are hidden in /proc; its name and the user's password file are checked"
fi
cmp -s "$folder/md5" "$root/usr/share/vanterel/md5" || fail "the user's folder has no password file"

# Completion: the words before the cursor, the word being typed, and what is offered.
mkdir "$work/files" && touch "$work/files/report.pdf"
while IFS='|' read -r before current expected; do
    read -ra words <<<"vanterel-cli $before"
    got="$(cd "$work/files" && bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _vanterel_cli 2>/dev/null; echo "${COMPREPLY[*]}"' \
        _ "$root/usr/share/bash-completion/completions/vanterel-cli" "${words[@]}" "$current")"
    [ "$got" = "$expected" ] || fail "completing '$before $current': '$got', expected '$expected'"
done <<'CASES'
||encrypt decrypt pack list unpack
|un|unpack
|--v|--version
encrypt||report.pdf
encrypt|--l|--length
encrypt|--k|--key-out
unpack|--|--key-file
decrypt --key-file|rep|report.pdf
--key-file k decrypt|rep|report.pdf
pack --length||6 12 20 50 100 200
-l 12 pack|rep|report.pdf
list|--|
CASES
echo "package test passed: $(basename "$deb")"
