# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
# shellcheck shell=bash

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# shellcheck disable=SC2034 # used by the scripts that source this file
BUILD_DIR="${VANTEREL_BUILD_DIR:-$ROOT/build}"

PACKAGES=(cmake g++ ninja-build qt6-base-dev fonts-dejavu-core fonts-dejavu-extra qt6-translations-l10n)

ensure_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0   # not a Debian system: trust the toolchain
    local missing=() p
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -eq 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        if ! { apt-get update -q >/dev/null \
                && apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null; }; then
            echo "apt-get could not install: ${missing[*]}" >&2
            exit 1
        fi
    else
        echo "Missing packages. Install them as root with:" >&2
        echo "  apt-get install -y --no-install-recommends ${missing[*]}" >&2
        echo "or, where sudo is set up:" >&2
        echo "  sudo apt-get install -y --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
}

# git, reading this checkout: as root in a checkout that belongs to another user git refuses
# it ("dubious ownership"); these commands only list and read files, so the checkout is named
# safe for them alone.
git_here() {
    git -c safe.directory="$ROOT" -C "$ROOT" "$@"
}

# Fails on C++ sources that drift from .clang-format and on ShellCheck's findings in the shell
# scripts: those git tracks in a git checkout, else (a source archive) those found in the tree
# outside the build folders. A checkout that git cannot read fails, rather than going
# unchecked.
check_sources() {
    local sources=() scripts=()
    if [ -e "$ROOT/.git" ]; then
        command -v git >/dev/null 2>&1 ||
            { echo "This is a git checkout, and git is needed to list its sources: install git" >&2; exit 1; }
        git_here rev-parse --is-inside-work-tree >/dev/null ||
            { echo "git cannot read $ROOT (above); the sources are not checked" >&2; exit 1; }
        mapfile -t sources < <(git_here ls-files '*.cpp' '*.h')
        mapfile -t scripts < <(git_here grep -lIE '^#!.*[/ ](ba)?sh( |$)|^# shellcheck shell=')
    else
        echo "Not a git checkout: checking the sources found in $ROOT"
        local found=(find . \( -path './build*' -o -path './dist' \) -prune -o -type f)
        mapfile -t sources < <(cd "$ROOT" && "${found[@]}" \( -name '*.cpp' -o -name '*.h' \) -print | LC_ALL=C sort)
        mapfile -t scripts < <(cd "$ROOT" && "${found[@]}" -print0 |
            xargs -0 grep -lIE '^#!.*[/ ](ba)?sh( |$)|^# shellcheck shell=' | LC_ALL=C sort)
    fi
    if [ ${#sources[@]} -eq 0 ] || [ ${#scripts[@]} -eq 0 ]; then
        echo "No C++ sources or shell scripts found to check in $ROOT" >&2
        exit 1
    fi
    (cd "$ROOT" && clang-format --dry-run --Werror "${sources[@]}") \
        || { echo "C++ sources drift from .clang-format: run clang-format -i on them" >&2; exit 1; }
    (cd "$ROOT" && shellcheck -x "${scripts[@]}") \
        || { echo "ShellCheck finds fault with the scripts above" >&2; exit 1; }
}

# As root in a checkout that belongs to another user: said before anything is built, and what
# the run leaves in the checkout (build folders, pictures, git's index) is given back to that
# user when the script ends, so that their next run as themselves can write there again.
# Scripts that need a trap of their own on EXIT call hand_back_checkout from it.
CHECKOUT_OWNER=""
if [ "$(id -u)" -eq 0 ] && [ "$(stat -c %u "$ROOT")" != 0 ]; then
    CHECKOUT_OWNER="$(stat -c %u:%g "$ROOT")"
fi
# Said once, not again by the scripts this one runs.
if [ -n "$CHECKOUT_OWNER" ] && [ -z "${VANTEREL_OWNER_SAID:-}" ]; then
    export VANTEREL_OWNER_SAID=1
    echo "NOTE: running as root in a checkout that belongs to $(stat -c %U "$ROOT") ($ROOT):" \
        "its code is built and run as root, and what this run writes there is given back to" \
        "$(stat -c %U "$ROOT") when it ends." >&2
fi
hand_back_checkout() {
    [ -n "$CHECKOUT_OWNER" ] || return 0
    # -execdir and -h: each entry changed from its own folder, no link followed.
    find "$ROOT" -xdev -user 0 -execdir chown -h "$CHECKOUT_OWNER" {} + ||
        echo "Could not give everything in $ROOT back to its owner" >&2
}
trap hand_back_checkout EXIT

# configure_and_build BUILD_DIR [cmake options...]; with BUILD_TARGET set, builds that target
# alone.
configure_and_build() {
    local dir="$1"; shift
    local generator=()
    command -v ninja >/dev/null 2>&1 && [ ! -f "$dir/CMakeCache.txt" ] && generator=(-G Ninja)
    local werror=OFF
    [ -n "${CI:-}" ] && werror=ON
    cmake -S "$ROOT" -B "$dir" "${generator[@]}" -DVANTEREL_WERROR="$werror" "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc 2>/dev/null || echo 2)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}
