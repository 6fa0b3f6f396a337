#!/usr/bin/env bash
# The Wine environment that Windows tests, screenshots and the README's run
# command share: a private prefix, a private Xvfb display with Wine's virtual
# desktop (which gives a real taskbar), code page 936, and a persistent
# wineserver. Every step is time-bounded.
#
#   wine-env.sh start DIR   bring it up (prefix created once in DIR/prefix)
#   wine-env.sh stop DIR    take it down
# TABRINO_WINE_DPI=N at start sets the display scaling (96, 100%, unless
# set), TABRINO_WINE_SCREEN=WxH the screen (1024x768 unless set). After
# start, DIR/env.sh holds the variables to source.
set -euo pipefail

cmd=${1:?usage: wine-env.sh start|stop DIR}
dir=${2:?usage: wine-env.sh start|stop DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)

WINE64=/usr/lib/wine/wine64
[ -x "$WINE64" ] || WINE64=$(command -v wine64 || true)
[ -n "$WINE64" ] || { echo "wine64 not found: run tools/setup-debian.sh" >&2; exit 1; }

export WINEPREFIX="$dir/prefix"
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
# Wine has no null sound driver: an ALSA null device lets the wave-out path run.
cat > "$dir/alsa-null.conf" <<'ALSA'
pcm.!default { type null }
ctl.!default { type hw card 0 }
ALSA
export ALSA_CONFIG_PATH="/usr/share/alsa/alsa.conf:$dir/alsa-null.conf"

log="$dir/wine-env.log"

stop_env() {
  if [ -d "$WINEPREFIX" ]; then
    timeout 30 wineserver -k >/dev/null 2>&1 || true
    timeout 30 wineserver -w >/dev/null 2>&1 || true
  fi
  if [ -f "$dir/xvfb.pid" ]; then
    kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    rm -f "$dir/xvfb.pid"
  fi
  rm -f "$dir/env.sh"
}

# Runs a Wine command with its output in the log: Wine's background
# processes inherit the first process's output, and a pipe would never close.
wine_quiet() {
  local limit=$1; shift
  if ! timeout "$limit" "$@" </dev/null >>"$log" 2>&1; then
    echo "wine-env: '$*' failed or took longer than ${limit}s (see $log)" >&2
    return 1
  fi
}

start_env() {
  stop_env
  local screen=${TABRINO_WINE_SCREEN:-1024x768}
  : >"$log"

  # A private display; Xvfb picks a free number itself.
  rm -f "$dir/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp 3>"$dir/display" </dev/null >>"$log" 2>&1 &
  echo $! >"$dir/xvfb.pid"
  for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    sleep 0.1
  done
  [ -s "$dir/display" ] || { echo "wine-env: Xvfb did not start (see $log)" >&2; stop_env; exit 1; }
  export DISPLAY=":$(tr -d '\n' <"$dir/display")"

  if [ ! -f "$WINEPREFIX/.tabrino-ready-2" ]; then
    rm -rf "$WINEPREFIX"
    echo "wine-env: creating the Wine prefix in $WINEPREFIX (once)"
    wine_quiet 300 "$WINE64" wineboot -i
    # Wine's virtual desktop: a real taskbar at the bottom, and windows that
    # hide without the stall they have on a bare X server.
    # The desktop named "shell" comes with Wine's taskbar.
    wine_quiet 60 "$WINE64" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d shell /f
    wine_quiet 60 "$WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d 1024x768 /f
    # Browser launches land in a log instead of looking for a browser.
    cat >"$dir/browser.sh" <<BROWSER
#!/bin/sh
echo "\$@" >> "$dir/browser.log"
BROWSER
    chmod +x "$dir/browser.sh"
    wine_quiet 60 "$WINE64" reg add 'HKCU\Software\Wine\WineBrowser' /v Browsers /d "$dir/browser.sh" /f
    timeout 60 wineserver -k >/dev/null 2>&1 || true
    timeout 60 wineserver -w >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.tabrino-ready-2"
  fi

  # Display scaling: TABRINO_WINE_DPI (96, 100%, unless set) as the system's
  # DPI, written only when the prefix has another; the server must start
  # afresh to take it.
  local dpi=${TABRINO_WINE_DPI:-96}
  local have=96
  if grep -q '^"LogPixels"=dword:' "$WINEPREFIX/user.reg" 2>/dev/null; then
    have=$((16#$(grep '^"LogPixels"=dword:' "$WINEPREFIX/user.reg" | head -1 | sed 's/.*dword://' | tr -d '\r')))
  fi
  # The desktop's size, which a desktop started again (after a
  # wineserver -k) takes from the registry.
  local desktop_kept=yes
  grep -q "^\"shell\"=\"$screen\"" "$WINEPREFIX/user.reg" 2>/dev/null || desktop_kept=no
  if [ "$have" != "$dpi" ] || [ "$desktop_kept" = no ]; then
    wine_quiet 60 "$WINE64" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f
    wine_quiet 60 "$WINE64" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shell /d "$screen" /f
    timeout 60 wineserver -k >/dev/null 2>&1 || true
    timeout 60 wineserver -w >/dev/null 2>&1 || true
  fi

  wineserver -p </dev/null >/dev/null 2>&1
  # Bring up Wine's own background processes and the desktop now, detached
  # from any test's output.
  wine_quiet 120 "$WINE64" cmd /c exit
  "$WINE64" explorer "/desktop=shell,$screen" </dev/null >>"$log" 2>&1 &
  sleep 2

  cat >"$dir/env.sh" <<ENV
export WINEPREFIX='$WINEPREFIX'
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml='
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
export ALSA_CONFIG_PATH='$ALSA_CONFIG_PATH'
export DISPLAY='$DISPLAY'
export TABRINO_WINE64='$WINE64'
export TABRINO_WINE_DIR='$dir'
ENV
  echo "wine-env: ready on display $DISPLAY"
}

case "$cmd" in
  start) start_env ;;
  stop) stop_env ;;
  *) echo "usage: wine-env.sh start|stop DIR" >&2; exit 2 ;;
esac
