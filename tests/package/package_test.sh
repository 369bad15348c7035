#!/usr/bin/env bash
# Builds the .deb from the build folder and checks what it installs and declares.
#   package_test.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

desktop-file-validate "$source_dir/packaging/orna.desktop"

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/orna_*.deb)
info=$(dpkg-deb --info "$deb")
contents=$(dpkg-deb --contents "$deb")

fail=0
expect() { # where what
    if ! grep -qF -- "$2" <<<"$1"; then
        echo "missing: $2"
        fail=1
    fi
}
for entry in ./usr/bin/orna ./usr/share/applications/orna.desktop \
             ./usr/share/icons/hicolor/scalable/apps/orna.svg \
             ./usr/share/icons/hicolor/48x48/apps/orna.png \
             ./usr/share/icons/hicolor/256x256/apps/orna.png; do
    expect "$contents" "$entry"
done
for dependency in libqt6widgets6 libqt6printsupport6 libsqlite3-0 fonts-dejavu-core \
                  fonts-urw-base35; do
    expect "$info" "$dependency"
done
expect "$info" "Package: orna"
exit $fail
