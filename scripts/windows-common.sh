# Shared by scripts/build-windows and scripts/test-windows: where the cross-built Qt and the
# Windows build live, and how Qt's base module is built for Windows from Debian's own source.
# shellcheck shell=bash
# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# shellcheck disable=SC2034 # used by the scripts that source this file
WIN_BUILD_PACKAGES=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 dpkg-dev qt6-base-dev-tools
    zip nsis)
# shellcheck disable=SC2034
WIN_TEST_PACKAGES=(wine wine64 xvfb xdotool imagemagick unzip)
TRIPLET=x86_64-w64-mingw32
TOOLCHAIN="$ROOT/cmake/mingw-w64.cmake"
CACHE_DIR="${VANTEREL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vanterel}"
WIN_BUILD_DIR="${VANTEREL_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
DIST_DIR="$ROOT/dist"
HOST_CMAKE_DIR="/usr/lib/$(uname -m)-linux-gnu/cmake"

# The Windows Qt is built from the source of the very Qt the Linux build uses, so that the
# host tools (moc, rcc, uic) match it.
host_qt_version() {
    dpkg-query -W -f='${Version}' qt6-base-dev
}

# What Qt's base module is configured with; part of the cache key, so a change rebuilds it.
QT_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_testlib=ON
    # The network module for its local sockets only: a later start hands its files to the
    # program already running (QLocalServer).
    -DFEATURE_network=ON
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_androiddeployqt=OFF
    # The windows platform plugin of this Qt does not build without OpenGL; Windows has it.
    -DINPUT_opengl=desktop
    # Debian's source leaves out the tablet headers; the program takes no tablet input.
    -DFEATURE_tabletevent=OFF
    # The pictures are PNG, which Qt Gui reads itself; no other image format is shipped.
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_ico=OFF
    # Qt's own copies of the third-party libraries: nothing to find in the MinGW sysroot.
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_zstd=OFF
    # No link time in the libraries' headers: a Qt built twice gives the same bytes.
    "-DCMAKE_SHARED_LINKER_FLAGS=-Wl,--no-insert-timestamp"
    "-DCMAKE_MODULE_LINKER_FLAGS=-Wl,--no-insert-timestamp"
    "-DCMAKE_EXE_LINKER_FLAGS=-Wl,--no-insert-timestamp"
    # The folders of Qt's source and build, which the compiler writes into the libraries
    # (__FILE__ in Qt's warnings, the debug information), under names that do not depend on
    # where the cache is; <source> and <build> stand for the folders (qt_build_options).
    "-DCMAKE_C_FLAGS=-ffile-prefix-map=<source>/=qt6-base/ -ffile-prefix-map=<build>/=qt-build/"
    "-DCMAKE_CXX_FLAGS=-ffile-prefix-map=<source>/=qt6-base/ -ffile-prefix-map=<build>/=qt-build/"
)
# How Qt's build is run, besides its options: the time it writes into what it makes (rcc's
# resource entries) is the source package's, and the time zone, locale and umask are fixed.
QT_BUILD_ENVIRONMENT="SOURCE_DATE_EPOCH=debian/changelog TZ=UTC LC_ALL=C.UTF-8 umask=022"

qt_cache_key() {
    { host_qt_version; printf '%s\n' "${QT_OPTIONS[@]}" "$QT_BUILD_ENVIRONMENT"; cat "$TOOLCHAIN"; } |
        md5sum | cut -c1-12
}

# qt_build_options SOURCE BUILD: QT_OPTIONS with the folders filled in.
qt_build_options() {
    local option
    for option in "${QT_OPTIONS[@]}"; do
        option="${option//<source>/"$1"}"
        printf '%s\n' "${option//<build>/"$2"}"
    done
}

# Where the cross-built Qt of this configuration is installed.
windows_qt_prefix() {
    local version
    version="$(host_qt_version)"
    echo "$CACHE_DIR/qt-${version%%+*}-mingw64-$(qt_cache_key)"
}

# Sets QT_WIN to the cross-built Qt's prefix, building it first when the cache lacks it.
ensure_windows_qt() {
    local version key src build log
    version="$(host_qt_version)"
    key="$(qt_cache_key)"
    QT_WIN="$(windows_qt_prefix)"
    if [ -f "$QT_WIN/.complete" ]; then
        echo "Qt for Windows: reusing $QT_WIN"
        return 0
    fi
    # The folders go into the compilers' flags, which are split at blanks, and into
    # -ffile-prefix-map, which is split at '='.
    case "$CACHE_DIR" in
    *[[:space:]=]*)
        echo "Qt cannot be built in the cache folder '$CACHE_DIR': its name has a blank or '='." \
            "Set VANTEREL_CACHE_DIR to a folder whose name has neither." >&2
        exit 1
        ;;
    esac
    mkdir -p "$CACHE_DIR"
    src="$CACHE_DIR/qt6-base-$version"
    if [ ! -f "$src/.extracted" ]; then
        ensure_qt_source_entry
        local dl="$CACHE_DIR/download"
        rm -rf "$dl" "$src" && mkdir -p "$dl"
        echo "Fetching Debian's source of qt6-base $version"
        (cd "$dl" && apt-get source --download-only "qt6-base=$version" >/dev/null 2>&1) ||
            { echo "apt-get source qt6-base=$version failed" >&2; exit 1; }
        # apt-get has checked the files against the archive's signed index; dpkg-source's
        # own warnings (no keyring for the uploader's signature) go to a log.
        dpkg-source -x "$dl"/qt6-base_*.dsc "$src" >"$dl/dpkg-source.log" 2>&1 ||
            { cat "$dl/dpkg-source.log" >&2; exit 1; }
        touch "$src/.extracted"
    fi
    build="$CACHE_DIR/qt-build-$key"
    log="$CACHE_DIR/qt-build-$key.log"
    echo "Building Qt's base module for Windows (the first time takes a while; log: $log)"
    rm -rf "$build" "$QT_WIN"
    local started=$SECONDS options=() run
    mapfile -t options < <(qt_build_options "$src" "$build")
    # The source package's time, not the commit's that build-windows exports.
    run=(env SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$src/debian/changelog" -STimestamp)"
        TZ=UTC LC_ALL=C.UTF-8)
    if ! (
        umask 022
        "${run[@]}" cmake -S "$src" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
            -DCMAKE_INSTALL_PREFIX="$QT_WIN" -DQT_HOST_PATH=/usr \
            -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" "${options[@]}" &&
            "${run[@]}" cmake --build "$build" --parallel "${VANTEREL_QT_JOBS:-$(nproc)}" &&
            "${run[@]}" cmake --install "$build"
    ) >"$log" 2>&1; then
        tail -n 30 "$log" >&2
        echo "Qt's build failed; the whole log is $log" >&2
        exit 1
    fi
    touch "$QT_WIN/.complete"
    rm -rf "$build"
    echo "Qt for Windows built in $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s"
}

# apt-get source needs a deb-src entry; add one for the archives apt already uses.
ensure_qt_source_entry() {
    apt-cache showsrc qt6-base 2>/dev/null | grep -q '^Package: qt6-base' && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "apt knows no source packages. Add a deb-src entry for your archive, e.g.:" >&2
        echo "  sudo sed 's/^Types: deb\$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources" \
            "| sudo tee /etc/apt/sources.list.d/vanterel-src.sources && sudo apt-get update" >&2
        exit 1
    fi
    local out=/etc/apt/sources.list.d/vanterel-src.sources f
    : >"$out.new"
    for f in /etc/apt/sources.list.d/*.sources; do
        if [ ! -f "$f" ] || [ "$f" = "$out" ]; then continue; fi
        sed -En '/^Types:(.*[[:space:]])?deb([[:space:]]|$)/,/^$/p' "$f" | sed 's/^Types:.*/Types: deb-src/' >>"$out.new"
        echo >>"$out.new"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && { grep -E '^deb ' "$f" || true; } | sed 's/^deb /deb-src /'
    done >"${out%.sources}.list.new"
    mv "$out.new" "$out"
    if [ -s "${out%.sources}.list.new" ]; then
        mv "${out%.sources}.list.new" "${out%.sources}.list"
    else
        rm -f "${out%.sources}.list.new"
    fi
    echo "Added deb-src entries: $out"
    apt-get update -q >/dev/null
}

# Configures the program's Windows build against the cross-built Qt; ctest runs its tests
# through Wine (scripts/wine-qtest).
configure_windows_build() {
    local generator=()
    # A build tree configured against another Qt (its options changed) starts afresh.
    if [ -f "$WIN_BUILD_DIR/CMakeCache.txt" ] &&
        ! grep -q "^Qt6_DIR:PATH=$QT_WIN/" "$WIN_BUILD_DIR/CMakeCache.txt"; then
        rm -f "$WIN_BUILD_DIR/CMakeCache.txt"
    fi
    [ -f "$WIN_BUILD_DIR/CMakeCache.txt" ] || generator=(-G Ninja)
    local werror=OFF
    [ -n "${CI:-}" ] && werror=ON
    cmake -S "$ROOT" -B "$WIN_BUILD_DIR" "${generator[@]}" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DVANTEREL_WERROR="$werror" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$QT_WIN" -DCMAKE_FIND_ROOT_PATH="$QT_WIN" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$HOST_CMAKE_DIR" \
        -DCMAKE_CROSSCOMPILING_EMULATOR="$ROOT/scripts/wine-qtest" >/dev/null
}

# The time the zip's members carry, by the package's rule (cmake/source-date.cmake):
# SOURCE_DATE_EPOCH when set, else the time of the commit built, else the changelog's; where
# it comes from is said on standard error.
source_date_epoch() {
    cmake -DSOURCE_DIR="$ROOT" -P "$ROOT/cmake/source-date.cmake"
}

# The project's version, as the Windows build was configured with it, and the zip made of it.
windows_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$WIN_BUILD_DIR/CMakeCache.txt"
}
windows_zip() {
    echo "$DIST_DIR/vanterel-$(windows_version)-windows-x64.zip"
}
windows_installer() {
    echo "$DIST_DIR/vanterel-$(windows_version)-windows-x64-setup.exe"
}

# QT_OPTIONS for a reader to type in: those holding a blank in double quotes.
qt_options_quoted() {
    local option quoted=()
    for option in "${QT_OPTIONS[@]}"; do
        case "$option" in
        *' '*) quoted+=("\"$option\"") ;;
        *) quoted+=("$option") ;;
        esac
    done
    echo "${quoted[*]}"
}

# The Debian source packages of what the zip ships besides the program, each as
# "package version": Qt's base module, its translations, and MinGW's runtime libraries (the
# GCC ones built from the GCC source that gcc-mingw-w64 names as Built-Using).
shipped_sources() {
    local gcc
    echo "qt6-base $(host_qt_version)"
    dpkg-query -W -f='${source:Package} ${source:Version}\n' qt6-translations-l10n \
        gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev
    gcc="$(dpkg-query -W -f='${Built-Using}' gcc-mingw-w64-x86-64-posix-runtime |
        sed -n 's/^\(gcc-[0-9]*\) (= \([^)]*\)).*/\1 \2/p')"
    [ -n "$gcc" ] || { echo "gcc-mingw-w64 names no GCC source it was built from" >&2; exit 1; }
    echo "$gcc"
}

# sources_zip: the zip of the source of everything in the Windows zip, beside it.
sources_zip() {
    echo "$DIST_DIR/vanterel-$(windows_version)-windows-x64-sources.zip"
}

# write_sources_zip ZIP: the program's own source (the commit built, as git archive gives it)
# and the Debian source packages the shipped libraries were built from, as apt-get fetched
# them (checked against the archive's signed index) and kept in the cache; the same bytes for
# the same commit and packages.
write_sources_zip() {
    local zip_file="$1" version folder package package_version dir
    version="$(windows_version)"
    folder="$WIN_BUILD_DIR/sources/vanterel-$version-sources"
    rm -rf "$WIN_BUILD_DIR/sources" && mkdir -p "$folder/debian"
    git -C "$ROOT" archive --format=tar --prefix="vanterel-$version/" HEAD |
        gzip -9n >"$folder/vanterel-$version.tar.gz"
    local missing=()
    while read -r package package_version; do
        dir="$CACHE_DIR/sources/${package}_$package_version"
        # Qt's source, fetched already to build it.
        if [ "$package" = qt6-base ] && [ -f "$CACHE_DIR/download/${package}_${package_version#*:}.dsc" ]; then
            dir="$CACHE_DIR/download"
        elif [ ! -f "$dir/.complete" ]; then
            ensure_qt_source_entry
            rm -rf "$dir" && mkdir -p "$dir"
            echo "Fetching Debian's source of $package $package_version"
            if ! (cd "$dir" && apt-get source --download-only "$package=$package_version" >/dev/null 2>&1); then
                rm -rf "$dir"
                missing+=("$package $package_version")
                continue
            fi
            touch "$dir/.complete"
        fi
        find "$dir" -maxdepth 1 -type f -name "${package}_*" -exec cp {} "$folder/debian/" \;
    done < <(shipped_sources)
    if [ ${#missing[@]} -gt 0 ]; then
        # Said loudly rather than failing the build: the archive the machine uses may lack a
        # file that the Debian archive has. Published, the zip must not miss any.
        echo "WARNING: apt could not fetch the source of: ${missing[*]};" \
            "the source zip names it as missing" >&2
        printf '%s\r\n' "${missing[@]}" >"$folder/debian/MISSING.txt"
    fi
    {
        printf '\xef\xbb\xbf'
        sed 's/$/\r/' <<EOF
Исходный код Vanterel $version для Windows / The source of Vanterel $version for Windows

vanterel-$version.tar.gz — исходный код программы (GPL-3.0-or-later, файл LICENSE); сборка:
scripts/build-windows на Debian.
В папке debian — исходные пакеты Debian, из которых собраны библиотеки в zip программы
(см. licences\\SOURCES.txt там): распакуйте каждый командой dpkg-source -x ФАЙЛ.dsc. Пакеты,
которых при сборке не удалось получить, перечислены в debian\\MISSING.txt (если он есть):
они есть на https://snapshot.debian.org/.

vanterel-$version.tar.gz is the program's source (GPL-3.0-or-later, see LICENSE); it is built
with scripts/build-windows on Debian. The folder debian holds the Debian source packages the
libraries in the program's zip are built from (see licences\\SOURCES.txt there): unpack each
with dpkg-source -x FILE.dsc. Packages that could not be fetched for the build are listed in
debian\\MISSING.txt, if there is one: https://snapshot.debian.org/ has them.
EOF
    } >"$folder/README.txt"
    rm -f "$zip_file"
    chmod -R u=rwX,go=rX "$WIN_BUILD_DIR/sources"
    find "$WIN_BUILD_DIR/sources" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
    # The tarballs are compressed already: stored as they are.
    (cd "$WIN_BUILD_DIR/sources" && find "$(basename "$folder")" | LC_ALL=C sort |
        TZ=UTC zip -q -X -0 -@ "$zip_file")
    echo "Wrote $zip_file ($(du -k "$zip_file" | cut -f1) KiB)"
}

# write_licences FOLDER: the program's licence and the licences of what the zip ships besides
# it (Qt and MinGW's runtime libraries, as Debian's copyright files give them) and where the
# source of all of it is. FOLDER is the licences folder inside the staged program's.
write_licences() {
    local folder="$1" qt_source version gcc mingw translations qt_dlls f
    version="$(host_qt_version)"
    qt_source="$CACHE_DIR/qt6-base-$version"
    gcc="$(dpkg-query -W -f='${source:Package} ${source:Version}' gcc-mingw-w64-x86-64-posix-runtime)"
    mingw="$(dpkg-query -W -f='${source:Package} ${source:Version}' mingw-w64-x86-64-dev)"
    translations="$(dpkg-query -W -f='${source:Package} ${source:Version}' qt6-translations-l10n)"
    mkdir -p "$folder"
    qt_dlls="$(cd "$folder/.." && find . -maxdepth 1 -name 'Qt6*.dll' -printf '%f\n' | LC_ALL=C sort |
        paste -sd, | sed 's/,/, /g')"
    for f in LGPL-3.0-only GPL-2.0-only GPL-3.0-only Qt-GPL-exception-1.0; do
        cp "$qt_source/LICENSES/$f.txt" "$folder/Qt-$f.txt"
    done
    cp "$qt_source/debian/copyright" "$folder/qt6-base.copyright.txt"
    cp /usr/share/doc/qt6-translations-l10n/copyright "$folder/qt6-translations.copyright.txt"
    cp /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright "$folder/gcc-mingw-w64.copyright.txt"
    cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$folder/mingw-w64.copyright.txt"
    # The windows' font, built into vanterel.exe.
    cp /usr/share/doc/fonts-dejavu-core/copyright "$folder/fonts-dejavu.copyright.txt"
    {
        printf '\xef\xbb\xbf'
        sed 's/$/\r/' <<EOF
Исходный код / Where the source is

Vanterel $(windows_version): свободная программа под лицензией GPL-3.0-or-later (файл
LICENSE.txt рядом с программой). Исходный код программы и всех библиотек ниже — в архиве
vanterel-$(windows_version)-windows-x64-sources.zip, который выложен рядом с этим архивом и
установщиком.

$qt_dlls и модули в папках platforms и styles: Qt $version,
собранные из исходного пакета Debian qt6-base $version. Лицензия LGPL-3.0 (файлы Qt-*.txt);
авторы и лицензии частей Qt перечислены в qt6-base.copyright.txt. Исходный код:
    apt-get source qt6-base=$version
    https://snapshot.debian.org/package/qt6-base/$version/
Параметры сборки: $(qt_options_quoted)
(<source> и <build> — папки исходного кода и сборки Qt), SOURCE_DATE_EPOCH — дата из
debian/changelog исходного пакета; затем $TRIPLET-strip --strip-unneeded
при SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-0}. Такая сборка тем же MinGW-w64 ($gcc)
даёт эти же DLL байт в байт.

translations\\qtbase_ru.qm: русские тексты Qt из пакета Debian qt6-translations-l10n,
исходный пакет $translations (GPL-3.0 с исключением Qt GPL Exception 1.0;
qt6-translations.copyright.txt). Исходный код: apt-get source ${translations%% *}=${translations#* }

libstdc++-6.dll, libgcc_s_seh-1.dll, libssp-0.dll: исходный пакет Debian $gcc, собранный
из исходного кода GCC пакета $(shipped_sources | sed -n '$p') (GPL-3.0 с исключением GCC Runtime
Library Exception; gcc-mingw-w64.copyright.txt).
libwinpthread-1.dll: исходный пакет Debian $mingw (mingw-w64.copyright.txt).
Шрифт окон DejaVu Sans, встроенный в vanterel.exe: пакеты Debian fonts-dejavu-core и
fonts-dejavu-extra (fonts-dejavu.copyright.txt).
Исходный код: apt-get source ${gcc%% *}=${gcc#* } и apt-get source ${mingw%% *}=${mingw#* }

Vanterel $(windows_version) is free software under the GPL-3.0-or-later (LICENSE.txt beside the
program). The source of the program and of every library above is in
vanterel-$(windows_version)-windows-x64-sources.zip, published beside this zip and the
installer. The libraries ($qt_dlls, the plugins in platforms and styles,
translations\\qtbase_ru.qm, and MinGW's runtime DLLs) are built from the Debian source packages
named there; get their source from that zip, with apt-get source, or from
snapshot.debian.org. Qt is used under the LGPL-3.0: you may replace its DLLs in this folder
with your own build of the same version. Qt built with the options above (<source> and
<build> being its source and build folders) and SOURCE_DATE_EPOCH set to the date of the
source package's debian/changelog, then stripped as said above, by the same MinGW-w64, gives
these very DLLs, byte for byte.
EOF
    } >"$folder/SOURCES.txt"
}

# Folders holding the DLLs that are not part of Windows: Qt's and MinGW's runtime.
dll_search_path() {
    local libstdcxx
    libstdcxx="$("$TRIPLET-g++-posix" -print-file-name=libstdc++-6.dll)"
    printf '%s\n' "${QT_WIN:-$(windows_qt_prefix)}/bin" "$(dirname "$libstdcxx")" "/usr/$TRIPLET/lib"
}

# copy_needed_dlls DEST BINARY...: copies into DEST every DLL the binaries import, and what
# those import in turn, that is found in the search path; the rest are Windows' own.
copy_needed_dlls() {
    local dest="$1" dll dir found binary
    shift
    local queue=("$@") dirs=()
    mapfile -t dirs < <(dll_search_path)
    while [ ${#queue[@]} -gt 0 ]; do
        binary="${queue[0]}"
        queue=("${queue[@]:1}")
        while read -r dll; do
            [ -e "$dest/$dll" ] && continue
            found=""
            for dir in "${dirs[@]}"; do
                [ -f "$dir/$dll" ] && { found="$dir/$dll"; break; }
            done
            [ -n "$found" ] || continue
            cp "$found" "$dest/$dll"
            queue+=("$dest/$dll")
        done < <("$TRIPLET-objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p')
    done
}

# paragraph_of START: the paragraph of README.md that begins with START, wrapped for a text
# file (perl comes with dpkg-dev and counts characters, not bytes).
paragraph_of() {
    perl -CSDA -MText::Wrap -e '
        my $start = shift; local $/ = ""; $Text::Wrap::columns = 90;
        while (<>) { next unless index($_, $start) == 0; s/\*\*//g; s/\s+/ /g; s/ $//;
                     print wrap("", "", $_), "\n"; last }' "$1" "$ROOT/README.md"
}

# write_windows_readme VERSION: the zip's README.txt in Russian and English, with the statement
# on the cipher's strength taken from README.md; UTF-8 with CRLF line ends, for Notepad.
write_windows_readme() {
    local version="$1" ru en
    ru="$(paragraph_of "**Насколько это надёжно.**")"
    en="$(paragraph_of "**How safe it is.**")"
    if [ -z "$ru" ] || [ -z "$en" ]; then
        echo "README.md lacks the statement on the cipher" >&2
        exit 1
    fi
    printf '\xef\xbb\xbf'
    sed 's/$/\r/' <<EOF
Vanterel $version для Windows (64 бита)

Установка. Запустите vanterel-$version-windows-x64-setup.exe: программа ставится только для вас,
без прав администратора, в %LOCALAPPDATA%\Programs\Vanterel, и запускается из меню «Пуск».
Ваш файл пароля md5 хранится в вашей папке %APPDATA%\Vanterel, откуда бы программа ни была
запущена; при первом запуске туда копируется пароль новой установки. Обновление: запустите
установщик новой версии. Удаление: «Параметры» → «Приложения» (или «Программы и
компоненты») → Vanterel. Ни обновление, ни удаление ваш пароль не трогают; папку
%APPDATA%\Vanterel удалите сами, если он больше не нужен. Установщик добавляет в меню файла
в Проводнике «Зашифровать (Vanterel)» и «Расшифровать (Vanterel)», а в меню «Отправить» —
Vanterel: программа откроет нужное окно с этим файлом.

Без установки (zip). Распакуйте архив в папку, куда у вас есть право записи (например, в
«Документы»), и запустите vanterel.exe. Файл пароля md5 лежит рядом с программой, откуда бы
её ни запустили; при первом запуске он берётся из md5.default. Обновление: распакуйте новую
версию поверх старой папки, ваш md5 останется (в архиве его нет). Удаление: удалите папку,
вместе с ней удаляется и ваш пароль.

Пароль новой установки назван в подсказке под полем пароля; смените его в окне «Изменить
пароль». Программа не подписана, и при первом запуске Windows может предупредить о ней:
«Подробнее» → «Выполнить в любом случае». Vanterel — свободная программа: её можно
передавать и изменять на условиях GNU GPL версии 3 или более поздней (LICENSE.txt), без
каких-либо гарантий. Лицензии библиотек Qt и MinGW и где взять исходный код программы и их
— в папке licences (SOURCES.txt).

vanterel-cli.exe — версия для командной строки, без пароля: vanterel-cli.exe --help

$ru

------------------------------------------------------------------------------------------

Vanterel $version for Windows (64-bit)

Installing. Run vanterel-$version-windows-x64-setup.exe: the program is installed for you alone,
without administrator rights, in %LOCALAPPDATA%\Programs\Vanterel, and started from the Start
menu. Your password file md5 is kept in your own folder %APPDATA%\Vanterel, wherever the
program is started from; the first start copies the password of a fresh installation there.
Updating: run the new version's installer. Removing: Settings → Apps (or Programs and
Features) → Vanterel. Neither touches your password; delete %APPDATA%\Vanterel yourself
when you no longer need it. The installer adds «Зашифровать (Vanterel)» and «Расшифровать
(Vanterel)» to a file's menu in Explorer and Vanterel to its "Send To" menu: the program opens
the matching window with that file.

Without installing (zip). Unpack the zip into a folder you can write to (for example
Documents) and start vanterel.exe. The password file md5 is kept beside the program, wherever
it is started from; the first start copies it from md5.default. Updating: unpack the new
version over the old folder; your md5 stays, as the zip has none. Removing: delete the
folder; your password goes with it.

The password of a fresh installation is named in the hint below the password box; change it
in the "Изменить пароль" window. The program is not signed, so Windows may warn about it when
it first starts: "More info" → "Run anyway". Vanterel is free software: you may pass it on
and change it under the GNU GPL, version 3 or later (LICENSE.txt), without any warranty. The
licences of the Qt and MinGW libraries and where the source of the program and of them is
are in the licences folder (SOURCES.txt).

vanterel-cli.exe is the command-line companion, without the password: vanterel-cli.exe --help

$en
EOF
}

# start_wine_session FOLDER: what running the Windows build under Wine takes, all of it this
# run's own, so that two runs never meet and nothing of an earlier one counts: a Wine prefix in
# FOLDER, the DLL search path of the test suites (Qt's and MinGW's DLLs where they were built),
# a virtual display on a number the X server itself found free, and as root a drive of 8 MiB
# for the copy into a file that runs out of room (the test skips without it).
# end_wine_session ends the display and Wine's server and unmounts the drive.
WINE_XVFB_PID=""
start_wine_session() {
    WINE_SESSION="$1"
    mkdir -p "$WINE_SESSION"
    # Wine names the Unix side's files in the locale's character set: in an ASCII one (no
    # locale set, as on a bare machine) it cannot make a file with a Cyrillic name.
    [ "$(locale charmap 2>/dev/null)" = UTF-8 ] || export LC_ALL=C.UTF-8
    export WINEPREFIX="$WINE_SESSION/prefix" WINEDEBUG=-all WINEARCH=win64
    # No Mono or Gecko installers: the programs need neither. No menu builder either, which
    # would put the shortcuts the installer makes into the desktop's menus outside the prefix.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    WINEPATH="$(dll_search_path | while read -r d; do winepath -w "$d"; done | paste -sd';')"
    export WINEPATH
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WINE_SESSION/display" \
        >"$WINE_SESSION/xvfb.log" 2>&1 &
    WINE_XVFB_PID=$!
    for _ in $(seq 100); do [ -s "$WINE_SESSION/display" ] && break; sleep 0.1; done
    if [ ! -s "$WINE_SESSION/display" ]; then
        cat "$WINE_SESSION/xvfb.log" >&2
        echo "no virtual display for Wine" >&2
        return 1
    fi
    DISPLAY=":$(head -n 1 "$WINE_SESSION/display")"
    export DISPLAY
    start_wine
    if [ "$(id -u)" = 0 ] && mkdir -p "$WINE_SESSION/small" &&
        mount -t tmpfs -o size=8m tmpfs "$WINE_SESSION/small" 2>/dev/null; then
        export VANTEREL_SMALL_FOLDER="Z:$WINE_SESSION/small"
    fi
    # A folder closed for writing even to the superuser (a read-only mount) that holds the
    # default password file, as the zip unpacked where it cannot be written.
    if [ "$(id -u)" = 0 ] && mkdir -p "$WINE_SESSION/readonly" &&
        mount -t tmpfs -o size=1m tmpfs "$WINE_SESSION/readonly" 2>/dev/null; then
        printf '%sabc' "$(printf '1234' | md5sum | cut -c1-32)" >"$WINE_SESSION/readonly/md5.default"
        mount -o remount,ro "$WINE_SESSION/readonly" &&
            export VANTEREL_READONLY_FOLDER="Z:$WINE_SESSION/readonly"
    fi
}
# Wine's programs take the display of the server's first one; a fresh start of the server
# before each part that shows windows keeps it this run's.
start_wine() {
    wineserver -k 2>/dev/null || true
    wineboot -i >/dev/null 2>&1
    wineserver -w
    own_user_folders
}
# Wine links the user's Documents, Desktop and the like to the Unix home: made real folders of
# the prefix, so that nothing a test writes there reaches the home of whoever runs it.
own_user_folders() {
    local folder
    for folder in "$WINEPREFIX/drive_c/users/$(id -un)"/*; do
        if [ -L "$folder" ]; then
            rm "$folder" && mkdir "$folder"
        fi
    done
}
end_wine_session() {
    wineserver -k 2>/dev/null || true
    if [ -n "$WINE_XVFB_PID" ]; then kill "$WINE_XVFB_PID" 2>/dev/null || true; fi
    WINE_XVFB_PID=""
    umount "${WINE_SESSION:-/nonexistent}/small" 2>/dev/null || true
    umount "${WINE_SESSION:-/nonexistent}/readonly" 2>/dev/null || true
}
