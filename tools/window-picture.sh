#!/usr/bin/env bash
# Regenerates docs/window.png: the main window under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")/.."
make build
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian package xvfb)"; exit 1; }
xvfb-run -a -s "-screen 0 800x600x24" build/default/tools/window_shot docs/window.png "${1:-ingles}"
echo "wrote docs/window.png"
