#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building and testing Twinfold need, when missing.
set -euo pipefail
packages=(cmake ninja-build clang libclang-rt-14-dev pkg-config qt6-base-dev libgl-dev
  libicu-dev libgtest-dev libgmock-dev libisal-dev liburing-dev libtbb-dev libglib2.0-dev
  qt6-translations-l10n dbus desktop-file-utils appstream dpkg-dev shared-mime-info trash-cli python3
  xfsprogs dosfstools e2fsprogs strace)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
