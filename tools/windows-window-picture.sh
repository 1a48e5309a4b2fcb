#!/usr/bin/env bash
# Regenerates the README's picture of brolo.exe (docs/brolo-exe.png): the
# program started under Wine on a virtual X display with openbox framing it,
# then photographed from inside Wine, where its windows are.
set -euo pipefail
cd "$(dirname "$0")/.."
make build-windows
export WINEPREFIX="$PWD/build/windows/wine-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# In English, as on a first start.
wine reg delete "HKCU\\Software\\9kta" /f >/dev/null 2>&1 || true
shot=$(mktemp --suffix=.bmp)
xvfb-run -a -s "-screen 0 800x600x24" sh -c '
    openbox >/dev/null 2>&1 &
    wine build/windows/src/win32/brolo.exe &
    sleep 6
    wine build/windows/tests/win32/win32_shot.exe Brolo.MainForm "$(winepath -w "$0")"
    wineserver -k' "$shot"
python3 tools/bmp-to-png.py "$shot" docs/brolo-exe.png
rm -f "$shot"
echo "wrote docs/brolo-exe.png"
