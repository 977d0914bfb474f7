#!/usr/bin/env bash
# Builds the Debian packages huevex (the game) and huevex-ranking (the web
# ranking service) from a build tree:
#
#   scripts/package.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR defaults to $HVX_BUILD_DIR or build/, OUT_DIR to BUILD_DIR/packages.
# What the packages need and the tree lacks is built first (the service and
# its pages after scripts/play.sh --build-only, say); a folder that is no
# build tree yet is made one by scripts/play.sh --build-only.
# Each package is the tree's install component of the same name, installed
# with --prefix /usr and stripped into a staging folder, with the files in
# packaging/ (manual pages, copyright, changelog, maintainer scripts) added.
# dpkg-shlibdeps works out the libraries' packages; what the programs load at
# run time (fonts, Qt's SQL drivers and translations) is named here. The
# .deb files' names are printed, one a line.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-${HVX_BUILD_DIR:-$root/build}}"
out="${2:-$build/packages}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    echo "package.sh: $build is not a build tree yet; building it with scripts/play.sh --build-only" >&2
    HVX_BUILD_DIR="$build" bash "$root/scripts/play.sh" --build-only >&2
fi
build="$(cd "$build" && pwd)"
# Progress goes to the error output: the standard output names the packages.
cmake --build "$build" --target package_contents -j"$(nproc)" >&2 ||
    { echo "package.sh: building what the packages need in $build failed" >&2; exit 1; }

maintainer="${HVX_PACKAGE_MAINTAINER:-Huevex Project <huevex@example.org>}"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || { echo "package.sh: $build is not a configured build tree" >&2; exit 1; }
arch="$(dpkg --print-architecture)"
for tool in dpkg-deb dpkg-shlibdeps gzip; do
    command -v "$tool" >/dev/null || { echo "package.sh: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done

umask 022
work="$(mktemp -d "${TMPDIR:-/tmp}/hvx-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# Each package's tree is staged in $pkgs/PACKAGE, the layout dpkg-shlibdeps
# expects (debian/PACKAGE beside debian/control).
pkgs="$work/debian"
mkdir -p "$pkgs"
printf 'Source: huevex\n\nPackage: huevex\nArchitecture: any\n\nPackage: huevex-ranking\nArchitecture: any\n' >"$pkgs/control"
mkdir -p "$out"

# stage COMPONENT: installs the component into $pkgs/COMPONENT, stripped.
# cmake --install writes the list of what it installed into the build
# folder; the list a real installation left there is put back, since the
# README removes that installation with it.
stage()
{
    local manifest="$build/install_manifest_$1.txt" status=0
    [ ! -f "$manifest" ] || cp -p "$manifest" "$work/manifest-$1.saved"
    DESTDIR="$pkgs/$1" cmake --install "$build" --component "$1" --prefix /usr --strip >/dev/null || status=$?
    if [ -f "$work/manifest-$1.saved" ]; then
        cp -p "$work/manifest-$1.saved" "$manifest"
    else
        rm -f "$manifest"
    fi
    return "$status"
}

# doc PACKAGE: copyright, changelog and lintian overrides of PACKAGE.
doc()
{
    local dir="$pkgs/$1"
    install -d "$dir/usr/share/doc/$1"
    install -m 0644 "$root/packaging/copyright" "$dir/usr/share/doc/$1/copyright"
    local changelog
    changelog=$(<"$root/packaging/changelog")
    printf '%s\n' "${changelog//@MAINTAINER@/$maintainer}" | gzip -9n >"$dir/usr/share/doc/$1/changelog.gz"
    chmod 0644 "$dir/usr/share/doc/$1/changelog.gz"
    if [ -f "$root/packaging/$1.lintian-overrides" ]; then
        install -d "$dir/usr/share/lintian/overrides"
        install -m 0644 "$root/packaging/$1.lintian-overrides" "$dir/usr/share/lintian/overrides/$1"
    fi
}

# manpage PACKAGE FILE SECTION
manpage()
{
    install -d "$pkgs/$1/usr/share/man/man$3"
    gzip -9n <"$root/packaging/$2" >"$pkgs/$1/usr/share/man/man$3/$2.gz"
    chmod 0644 "$pkgs/$1/usr/share/man/man$3/$2.gz"
}

# shlibs PACKAGE FILE...: the Depends that dpkg-shlibdeps works out for FILEs.
shlibs()
{
    local pkg=$1
    shift
    (cd "$work" && dpkg-shlibdeps -O "${@/#/debian/$pkg/}") | sed -n 's/^shlibs:Depends=//p'
}

# build_deb PACKAGE SECTION DEPENDS RECOMMENDS SUGGESTS DESCRIPTION: writes
# DEBIAN/control and DEBIAN/md5sums, then builds the package.
build_deb()
{
    local pkg=$1 section=$2 depends=$3 recommends=$4 suggests=$5 description=$6
    local dir="$pkgs/$pkg"
    install -d "$dir/DEBIAN"
    {
        echo "Package: $pkg"
        echo "Source: huevex"
        echo "Version: $version"
        echo "Architecture: $arch"
        echo "Maintainer: $maintainer"
        echo "Installed-Size: $(du -sk --exclude=DEBIAN "$dir" | cut -f1)"
        echo "Depends: $depends"
        [ -z "$recommends" ] || echo "Recommends: $recommends"
        [ -z "$suggests" ] || echo "Suggests: $suggests"
        echo "Section: $section"
        echo "Priority: optional"
        echo "Description: $description"
    } >"$dir/DEBIAN/control"
    (cd "$dir" && find . -path ./DEBIAN -prune -o -type f -printf '%P\0' | sort -z |
        xargs -0 md5sum) >"$dir/DEBIAN/md5sums"
    local deb="$out/${pkg}_${version}_${arch}.deb"
    dpkg-deb --root-owner-group -Zxz --build "$dir" "$deb" >/dev/null
    echo "$deb"
}

# --- huevex: the game ---------------------------------------------------------

stage huevex
doc huevex
manpage huevex huevex.6 6
# Debian keeps games' commands in /usr/games (on everyone's PATH); the link
# is relative, so it leads to the program from there as well.
install -d "$pkgs/huevex/usr/games"
mv "$pkgs/huevex/usr/bin/huevex" "$pkgs/huevex/usr/games/huevex"
rmdir "$pkgs/huevex/usr/bin"
game_dir="$(cd "$pkgs/huevex" && dirname "$(find usr/lib -type f -name huevex | head -n1)")"
game_depends="$(shlibs huevex "$game_dir/huevex" "$game_dir/libhuevex-stats.so")"
build_deb huevex games \
    "$game_depends, fonts-ipafont-gothic | fonts-noto-cjk, fonts-liberation, fonts-dejavu-core, libqt6sql6-sqlite, qt6-translations-l10n" \
    "kchmviewer, xdg-utils, file, qt6-wayland" "" \
    "colour-word reaction game
 A kanji colour word (赤 red, 青 blue, 黄 yellow, 緑 green) appears in an ink
 colour: press Enter when the word and its ink agree and Space when they
 differ. Every answer is valued by its speed, a game lasts five minutes, and
 each of the two modes (four or three colours) keeps its high score. The
 game keeps every finished game, shows the player's reaction times and
 colour-word interference over time, and can register a score on a web
 ranking through the browser."

# --- huevex-ranking: the service ---------------------------------------------------

stage huevex-ranking
r="$pkgs/huevex-ranking"
doc huevex-ranking
manpage huevex-ranking huevex-ranking.8 8
# Debian 12 keeps systemd's units in /lib; the configuration goes to /etc,
# where dpkg keeps an operator's edits across upgrades (conffiles).
install -d "$r/lib/systemd/system" "$r/etc/nginx/sites-available"
mv "$r"/usr/lib/systemd/system/*.service "$r/lib/systemd/system/"
rmdir -p "$r/usr/lib/systemd/system" 2>/dev/null || true
mv "$r/usr/share/huevex-ranking/nginx/huevex-ranking.conf" "$r/etc/nginx/sites-available/huevex-ranking"
rmdir "$r/usr/share/huevex-ranking/nginx"
mv "$r/usr/share/huevex-ranking/huevex-ranking.env.example" "$r/etc/huevex-ranking.env"
# It may come to hold the database password.
chmod 0600 "$r/etc/huevex-ranking.env"
rmdir "$r/usr/share/huevex-ranking" 2>/dev/null || true
install -d "$r/DEBIAN"
printf '%s\n' /etc/huevex-ranking.env /etc/nginx/sites-available/huevex-ranking >"$r/DEBIAN/conffiles"
install -m 0755 "$root"/packaging/huevex-ranking/{postinst,prerm,postrm} "$r/DEBIAN/"
ranking_depends="$(shlibs huevex-ranking usr/bin/huevex-ranking)"
build_deb huevex-ranking net \
    "$ranking_depends, libqt6sql6-sqlite" "" "nginx, libqt6sql6-psql" \
    "web ranking service of the huevex game
 Serves the huevex game's web ranking over HTTP: the ranking pages, the
 registration of a finished game (checked against the game's rules), the
 game's page and its help pages, with an SQLite database or one PostgreSQL
 database shared by several instances behind nginx. Its commands list,
 held, approve, delete and export moderate the stored entries: a game
 held for a moderator joins the boards once approved.
 .
 The package enables and starts one instance on localhost:8080, where the
 game's built-in addresses lead, with its database in
 /var/lib/huevex-ranking, and ships an nginx site for it."
