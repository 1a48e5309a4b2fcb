#!/bin/sh
# Runs a test program on a virtual X server with openbox as its window
# manager: for what only a real, framing window manager shows.
set -eu
if ! command -v xvfb-run >/dev/null || ! command -v openbox >/dev/null; then
    echo "needs xvfb-run and openbox (Debian packages xvfb and openbox)" >&2
    exit 1
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
    openbox >/dev/null 2>&1 &
    wm=$!
    # The window manager owns its selection once it is ready: waited for,
    # up to 60 s on a busy machine, and a clear failure past that.
    i=0
    while [ $i -lt 600 ] && ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        sleep 0.1; i=$((i + 1))
    done
    if [ $i -ge 600 ]; then
        echo "openbox did not become ready within 60 s" >&2
        kill $wm 2>/dev/null || true
        exit 1
    fi
    "$@"
    status=$?
    kill $wm 2>/dev/null || true
    exit $status
' sh "$@"
