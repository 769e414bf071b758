#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What an installation and the Debian package hold: the desktop entry and the AppStream file
# pass their validators, an installation into a prefix is complete, and the package built by
# cpack has exactly the expected files and depends on the libraries the programs need.
# Usage: check_package.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

desktop-file-validate "$source/resources/desktop/Twinfold.desktop"
# Installing makes Twinfold the default of no type: a claimed folder type would make it the
# desktop's file manager ("Show in folder" elsewhere would start Twinfold).
if grep -q '^MimeType=' "$source/resources/desktop/Twinfold.desktop"; then
  echo "the desktop entry claims a MIME type" >&2
  exit 1
fi
appstreamcli validate --no-net "$source/resources/desktop/io.github.twinfold.Twinfold.metainfo.xml" \
  >"$work/appstream.txt" || { cat "$work/appstream.txt"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
appstreamcli validate-tree --no-net "$work/prefix" >"$work/tree.txt" || { cat "$work/tree.txt"; exit 1; }
"$work/prefix/bin/twinfold-cli" --help >/dev/null

# The installed program keeps its files in the user's folders, also where it could write
# beside itself (CI runs as root): started, then closed (SIGTERM closes the window as its close
# button does, which saves the settings), it leaves its bin folder as installed.
user="$work/user"
mkdir -p "$user/home"
HOME="$user/home" XDG_CONFIG_HOME="$user/config" XDG_DATA_HOME="$user/data" QT_QPA_PLATFORM=offscreen \
  "$work/prefix/bin/twinfold" >"$work/window.txt" 2>&1 &
window=$!
for _ in $(seq 200); do  # until it catches SIGTERM (bit 15 of SigCgt)
  caught=$(awk '/^SigCgt:/ {print $2}' "/proc/$window/status" 2>/dev/null || true)
  [ -n "$caught" ] && (((16#$caught >> 14) & 1)) && break
  sleep 0.1
done
kill -TERM "$window"
wait "$window" || { echo "the installed window program failed:"; cat "$work/window.txt"; exit 1; }
[ -f "$user/config/Twinfold/Twinfold.ini" ] ||
  { echo "no settings in \$XDG_CONFIG_HOME/Twinfold/"; find "$user" "$work/prefix/bin"; exit 1; }
[ "$(ls -A "$work/prefix/bin")" = "$(printf 'twinfold\ntwinfold-cli')" ] ||
  { echo "the installed program wrote into its bin folder:"; ls -A "$work/prefix/bin"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.txt" ||
  { cat "$work/cpack.txt"; exit 1; }
deb=$(ls "$work"/package/twinfold_*.deb 2>/dev/null | head -n 1)
[ -f "$deb" ] || { echo "no package built"; ls "$work/package"; exit 1; }

expected="./usr/bin/twinfold
./usr/bin/twinfold-cli
./usr/share/applications/Twinfold.desktop
./usr/share/doc/twinfold/copyright
./usr/share/icons/hicolor/128x128/apps/twinfold.png
./usr/share/icons/hicolor/16x16/apps/twinfold.png
./usr/share/icons/hicolor/22x22/apps/twinfold.png
./usr/share/icons/hicolor/24x24/apps/twinfold.png
./usr/share/icons/hicolor/256x256/apps/twinfold.png
./usr/share/icons/hicolor/32x32/apps/twinfold.png
./usr/share/icons/hicolor/48x48/apps/twinfold.png
./usr/share/icons/hicolor/64x64/apps/twinfold.png
./usr/share/icons/hicolor/scalable/apps/twinfold.svg
./usr/share/man/man1/twinfold-cli.1.gz
./usr/share/man/man1/twinfold.1.gz
./usr/share/metainfo/io.github.twinfold.Twinfold.metainfo.xml
./usr/share/twinfold/Deutsch.lng
./usr/share/twinfold/Russian.lng
./usr/share/twinfold/Twinfold.de.html
./usr/share/twinfold/Twinfold.html
./usr/share/twinfold/Twinfold.ru.html"
actual=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | LC_ALL=C sort)
if [ "$actual" != "$(echo "$expected" | LC_ALL=C sort)" ]; then
  echo "The package's files differ from the expected ones:"
  diff <(echo "$expected" | LC_ALL=C sort) <(echo "$actual") || true
  exit 1
fi

depends=$(dpkg-deb -f "$deb" Depends)
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6dbus6 qt6-qpa-plugins \
  libglib2.0-0 libtbb12 libisal2 liburing2 libicu; do
  case ", $depends" in
    *", $needed"*) ;;
    *) echo "Depends lacks $needed: $depends"; exit 1 ;;
  esac
done
[ "$(dpkg-deb -f "$deb" Package)" = twinfold ] || { echo "wrong package name"; exit 1; }
echo "package $(basename "$deb") holds the expected files"
