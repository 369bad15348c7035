#!/usr/bin/env bash
# Sets up a fresh Debian machine and builds Orna.
#   ./setup.sh test            install what is missing, build, run the whole test suite
#   ./setup.sh start [FOLDER]  install what is missing, build, start the program in FOLDER
#                              (default: ./work); the program keeps its data in FOLDER/dat
#   ./setup.sh package         install what is missing, build, make the Debian package in build/
set -euo pipefail

root=$(cd "$(dirname "$0")" && pwd)
# The build, the tests and the package: file and dpkg-dev for the package's library
# dependencies; YAZ and Zebra for catalogue servers, zint and zbar for barcodes,
# poppler for reading PDFs back, Qt's HTTP server and chromium for the web catalogue,
# clang for the fuzzing harnesses.
packages=(cmake g++ make libgtest-dev libgmock-dev qt6-base-dev qt6-charts-dev libsqlite3-dev pxlib-dev
          fonts-dejavu-core fonts-urw-base35 qt6-translations-l10n xvfb xauth dpkg-dev file
          desktop-file-utils sqlite3 postgresql libpq-dev pkg-config
          libyaz-dev yaz idzebra-2.0 libidzebra-2.0-mod-grs-marc libzint-dev zbar-tools poppler-utils
          qt6-httpserver-dev chromium clang libclang-rt-14-dev qt6-websockets-dev)

install_missing() {
    local missing=()
    for package in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
}

build() {
    cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$root/build" -j"$(nproc)"
}

case "${1:-}" in
test)
    install_missing
    build
    cd "$root/build"
    ctest --output-on-failure -j"$(nproc)"
    ;;
start)
    install_missing
    build
    folder=${2:-$root/work}
    mkdir -p "$folder"
    cd "$folder"
    exec "$root/build/app/orna"
    ;;
package)
    install_missing
    build
    cd "$root/build"
    cpack -G DEB
    ;;
*)
    echo "usage: $0 test | start [FOLDER] | package" >&2
    exit 2
    ;;
esac
