#!/usr/bin/env bash
# Runs the Windows test program under Wine, with an X server and a throw-away
# Wine prefix of its own, and a hard time limit. Every Wine call writes to
# files, so the Wine server and its helpers never hold the caller's output
# pipe open (ctest would wait for them).
# Usage: run-wine-tests.sh <bin folder> [test program arguments]
set -u
bin="$(cd "$1" && pwd)"
shift
command -v wine >/dev/null || { echo "run-wine-tests: wine is not installed" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "run-wine-tests: Xvfb is not installed" >&2; exit 1; }

logs="$bin/test-logs"
mkdir -p "$logs"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ -n "${KX_WINEPREFIX:-}" ]; then
  export WINEPREFIX="$KX_WINEPREFIX"
  own_prefix=""
else
  export WINEPREFIX="$(mktemp -d /tmp/kx-wineprefix.XXXXXX)"
  own_prefix="$WINEPREFIX"
fi

# One X server for the run, large enough for a 1920 x 1080 window.
rm -f "$logs/display"
Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$logs/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  timeout 30 wineserver -k </dev/null >/dev/null 2>&1
  timeout 30 wineserver -w </dev/null >/dev/null 2>&1
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  [ -n "$own_prefix" ] && rm -rf "$own_prefix"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$logs/display" ] && break
  sleep 0.1
done
[ -s "$logs/display" ] || { echo "run-wine-tests: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$logs/display")"

# A server left from an earlier run may be bound to a display that is gone.
timeout 30 wineserver -k </dev/null >/dev/null 2>&1
# Unmanaged windows: no window manager runs, and managed ones take 2 s to go.
timeout 180 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f \
  </dev/null >"$logs/wine-setup.txt" 2>&1 || { echo "run-wine-tests: Wine prefix set-up failed" >&2; cat "$logs/wine-setup.txt"; exit 1; }

timeout -k 10 300 wine "$bin/win32_host_test.exe" "$@" </dev/null >"$logs/wine-run.txt" 2>&1
rc=$?
tr -d '\r' <"$logs/wine-run.txt"
[ $rc -eq 124 ] && echo "run-wine-tests: timed out" >&2
exit $rc
