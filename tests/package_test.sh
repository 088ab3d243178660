#!/usr/bin/env bash
# The .deb package: made from the build's install rules with the expected name, every piece
# in it, lintian without errors, the desktop entry, metainfo and manual pages valid, the
# completion answering, and the companion working from a throw-away root.
set -euo pipefail
build="$1" version="$2"
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the package test runs as root, where scripts/test installs Debian's packaging tools"
    exit 77
fi
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package test: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >/dev/null
deb="$work/out/vanterel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work/out")"

dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./||' >"$work/contents"
for f in usr/bin/vanterel usr/bin/vanterel-cli usr/bin/vanterel-start usr/share/vanterel/md5 \
         usr/share/applications/vanterel.desktop usr/share/icons/hicolor/256x256/apps/vanterel.png \
         usr/share/man/man1/vanterel.1.gz usr/share/man/man1/vanterel-cli.1.gz \
         usr/share/man/man1/vanterel-start.1.gz usr/share/bash-completion/completions/vanterel-cli \
         usr/share/doc/vanterel/copyright usr/share/doc/vanterel/changelog.gz; do
    grep -qx "$f" "$work/contents" || fail "not in the package: $f"
done
grep -qx 'usr/share/metainfo/.*\.metainfo\.xml' "$work/contents" || fail "no metainfo in the package"
depends="$(dpkg-deb -f "$deb" Depends)"
for d in libqt6core6 libqt6widgets6 qt6-qpa-plugins; do
    [[ $depends == *"$d"* ]] || fail "Depends lacks $d: $depends"
done

lintian --fail-on error "$deb" 2>/dev/null || fail "lintian reports errors"

root="$work/root"
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/vanterel.desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml >/dev/null \
    || appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
for page in vanterel vanterel-cli vanterel-start; do
    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man $page: $warnings"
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
exec_line="$(sed -n 's/^Exec=//p' "$root/usr/share/applications/vanterel.desktop")"
[ "$exec_line" = vanterel-start ] || fail "the desktop entry runs '$exec_line'"
mkdir "$work/home"
HOME="$work/home" XDG_DATA_HOME='' QT_QPA_PLATFORM=offscreen "$root/usr/bin/$exec_line" &
program=$!
folder="$work/home/.local/share/vanterel"
for _ in $(seq 100); do
    [ "$(readlink "/proc/$program/exe")" = "$root/usr/bin/vanterel" ] && break
    sleep 0.1
done
started="$(readlink "/proc/$program/exe")" cwd="$(readlink "/proc/$program/cwd")"
kill "$program" 2>/dev/null || true
wait "$program" 2>/dev/null || true
[ "$started" = "$root/usr/bin/vanterel" ] || fail "the launcher started '$started'"
[ "$cwd" = "$folder" ] || fail "the program started in '$cwd', not in '$folder'"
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
