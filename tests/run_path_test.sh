#!/usr/bin/env bash
# Every program of the build tree and of an installation loads its libraries only from folders
# named in full: an empty run-path entry means the current folder, a relative one a folder
# below wherever the program is started.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >/dev/null

failed=0
checked=()
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = '177ELF' ] || continue
    checked+=("$file")
    while IFS= read -r paths; do
        rest="$paths:"
        while [ -n "$rest" ]; do
            entry="${rest%%:*}"
            rest="${rest#*:}"
            case "$entry" in
                /*) ;;
                *) echo "$file: run path [$paths] has an empty or relative entry"; failed=1; break ;;
            esac
        done
    done < <(readelf -d "$file" | sed -n 's/.*(R[UN]*PATH)[^[]*\[\(.*\)\]$/\1/p')
done < <(find "$build" "$work/prefix" -type f -perm -u+x -print0)

for program in "$build/cli/vanterel-cli" "$work/prefix/bin/vanterel-cli"; do
    printf '%s\n' "${checked[@]}" | grep -qxF "$program" || { echo "not checked: $program"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "run paths checked in ${#checked[@]} programs"
exit "$failed"
