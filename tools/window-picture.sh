#!/usr/bin/env bash
# Regenerates the README's pictures under a virtual X display: the main
# window (docs/window.png), the destination panel (docs/destination.png) and
# a Spanish question box (docs/box-castellano.png).
set -euo pipefail
cd "$(dirname "$0")/.."
make build
command -v xvfb-run >/dev/null || { echo "needs xvfb-run (Debian package xvfb)"; exit 1; }
shot() { xvfb-run -a -s "-screen 0 800x600x24" build/default/tools/window_shot "$@"; }
shot docs/window.png "${1:-ingles}" window
shot docs/destination.png ingles destination
shot docs/box-castellano.png castellano box
echo "wrote docs/window.png, docs/destination.png and docs/box-castellano.png"
