#!/usr/bin/env bash
# Re-makes the built-in pictures of this folder with Qt (the build's own Qt 6 and zlib). The files are
# committed; the build only embeds them.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
c++ -std=c++17 -fPIC make_pictures.cpp -o "$work/make_pictures" $(pkg-config --cflags --libs Qt6Gui zlib)
QT_QPA_PLATFORM=offscreen "$work/make_pictures"
