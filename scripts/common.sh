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

# Fails on C++ sources that drift from .clang-format and on ShellCheck's findings in the shell
# scripts, all as tracked by git (nothing to check outside a git checkout).
check_sources() {
    git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1 || return 0
    local sources=() scripts=()
    mapfile -t sources < <(git -C "$ROOT" ls-files '*.cpp' '*.h')
    mapfile -t scripts < <(git -C "$ROOT" grep -lIE '^#!.*[/ ](ba)?sh( |$)|^# shellcheck shell=')
    (cd "$ROOT" && clang-format --dry-run --Werror "${sources[@]}") \
        || { echo "C++ sources drift from .clang-format: run clang-format -i on them" >&2; exit 1; }
    (cd "$ROOT" && shellcheck -x "${scripts[@]}") \
        || { echo "ShellCheck finds fault with the scripts above" >&2; exit 1; }
}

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
