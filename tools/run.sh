#!/usr/bin/env bash
# Builds Tabrino.exe and starts it under Wine: on your display when there is
# one, otherwise under a private Xvfb display, saving a screenshot.
# Installs what is missing first. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Tabrino

# The program keeps its table beside itself, so it runs from a folder of its own.
app=build/run/app
mkdir -p "$app"
cp build/win64/system/Tabrino.exe "$app/Tabrino.exe"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  export WINEPREFIX="$PWD/build/run/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8
  echo "Starting Tabrino on $DISPLAY (the first start creates a Wine prefix in build/run/prefix)"
  exec /usr/lib/wine/wine64 "$app/Tabrino.exe"
fi

echo "No display found: running under Xvfb"
bash tools/wine-env.sh start build/run/wine
trap 'bash tools/wine-env.sh stop build/run/wine' EXIT
. build/run/wine/env.sh
"$TABRINO_WINE64" "$app/Tabrino.exe" </dev/null >build/run/tabrino.log 2>&1 &
sleep 6
shot="$PWD/build/run/screenshot.png"
import -display "$DISPLAY" -window root "$shot"
echo "Tabrino is running under Xvfb; screenshot saved to $shot"
