#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the program's icon (resources/icons/twinfold.svg) into the PNG sizes of the hicolor
# theme that are kept beside it. Run after changing the drawing; needs rsvg-convert
# (Debian package librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../resources/icons"
for size in 16 22 24 32 48 64 128 256; do
  rsvg-convert -w "$size" -h "$size" twinfold.svg -o "twinfold-$size.png"
done
