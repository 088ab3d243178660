#!/usr/bin/env bash
# The options Qt's Windows build is configured with: the cache key that names the team's
# cached Qt does not depend on where the cache is, the folders are filled in exactly as they
# are named, and a cache folder whose name the compilers' flags would split is refused before
# anything is fetched or built.
set -euo pipefail
root="$1"
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
# shellcheck source=scripts/windows-common.sh
source "$root/scripts/windows-common.sh"
# After the scripts' own trap, which this one replaces and calls.
work="$(mktemp -d)"
trap 'rm -rf "$work"; hand_back_checkout' EXIT

first_key="$(CACHE_DIR=/one/cache qt_cache_key)"
second_key="$(CACHE_DIR="$work/another/deeper/cache" qt_cache_key)"
[ "$first_key" = "$second_key" ] || fail "the cache key changes with the cache folder: $first_key, $second_key"

# '&' and '\' mean something in a bash replacement; here they are only characters of a name.
mapfile -t options < <(qt_build_options '/c/qt src&\1' '/c/b&')
expected='-DCMAKE_CXX_FLAGS=-ffile-prefix-map=/c/qt src&\1/=qt6-base/ -ffile-prefix-map=/c/b&/=qt-build/'
printf '%s\n' "${options[@]}" | grep -qxF -- "$expected" ||
    fail "the C++ flags do not name the folders as given: $(printf '%s\n' "${options[@]}" | grep CXX_FLAGS)"
[ "${#options[@]}" = "${#QT_OPTIONS[@]}" ] || fail "${#options[@]} options for ${#QT_OPTIONS[@]}"
if printf '%s\n' "${options[@]}" | grep -q '<source>\|<build>'; then
    fail "a folder left unfilled: $(printf '%s\n' "${options[@]}" | grep '<source>\|<build>')"
fi

# Should the refusal ever be missed, fetching Qt's source stops the run at once instead of
# building Qt.
for name in "with blank" "with=sign" "$(printf 'with\ttab')"; do
    dir="$work/$name"
    if out="$(VANTEREL_CACHE_DIR="$dir" bash -c "source '$root/scripts/windows-common.sh'
            ensure_qt_source_entry() { echo 'went on to fetch the source' >&2; exit 3; }
            ensure_windows_qt" 2>&1)"; then
        fail "a cache folder '$name' was accepted"
    fi
    grep -qF "'$dir'" <<<"$out" || fail "the refusal does not name the folder '$name': $out"
    [ ! -e "$dir" ] || fail "the cache folder '$name' was made before the refusal"
done
exit $failed
