#!/usr/bin/env bash
# Takes the README's screenshots of the real program under Xvfb and saves
# them under docs/. Builds what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target Tabrino tabrino-cli shot_driver

env_dir=build/shots/wine
bash tools/wine-env.sh start "$env_dir"
trap 'bash tools/wine-env.sh stop "$env_dir"' EXIT
. "$env_dir/env.sh"
mkdir -p docs

shoot() {  # mode, output file, crop geometry
  local mode=$1 out=$2 crop=$3 folder
  folder=$(mktemp -d "$PWD/build/shots/app.XXXXXX")
  local winfolder="Z:${folder//\//\\}"
  if ! timeout 120 "$TABRINO_WINE64" build/win64/tests/shot_driver.exe "$mode" "$winfolder" \
      </dev/null >"$folder.log" 2>&1; then
    echo "screenshots: the $mode scene could not be set up (see $folder.log)" >&2
    return 1
  fi
  sleep "${4:-1}"
  import -display "$DISPLAY" -window root "$out.full.png"
  convert "$out.full.png" -crop "$crop" +repage "$out"
  mv "$out.full.png" build/shots/
  timeout 30 wineserver -k || true
  rm -rf "$folder"
  echo "saved $out"
}

# `screenshots.sh scaling` or `screenshots.sh codepages` takes only those.
what=${1:-all}
if [ "$what" = all ]; then
shoot main docs/main-window.png 380x300+322+225
shoot popup docs/reminder-popup.png 400x220+624+548
shoot tray docs/tray-menu.png 260x120+764+648
shoot late docs/late-reminder.png 400x220+624+548
shoot edit docs/edit-dialog.png 380x300+322+225
shoot sync docs/sync-settings.png 380x300+322+225
shoot tip docs/sync-tip.png 320x120+704+648 2
fi

# The window on an English (code page 1252) and a Traditional Chinese (950)
# system, with a message box on the first.
if [ "$what" = all ] || [ "$what" = codepages ]; then
  mkdir -p build/shots/cp
  LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 shoot box build/shots/cp/1252.png 380x300+322+225
  LANG=zh_TW.UTF-8 LC_ALL=zh_TW.UTF-8 shoot main build/shots/cp/950.png 380x300+322+225
  LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 shoot popup build/shots/cp/popup-1252.png 380x220+644+548
  LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 shoot tray build/shots/cp/tray-1252.png 380x220+644+548
  montage build/shots/cp/1252.png build/shots/cp/950.png build/shots/cp/popup-1252.png \
    build/shots/cp/tray-1252.png -tile 2x2 -geometry +6+6 \
    -background '#808080' docs/code-pages.png
  echo "saved docs/code-pages.png"
fi
# The window and a late reminder in a high-contrast theme (white text and
# yellow links on black), set where the system keeps it, and without visual
# styles, as Windows draws its controls then. In a prefix of their own,
# thrown away after: Wine keeps the styles' change in the prefix.
if [ "$what" = all ] || [ "$what" = contrast ]; then
  mkdir -p build/shots/contrast
  contrast_dir=build/shots/wine-contrast
  bash tools/wine-env.sh stop "$env_dir"
  rm -rf "$contrast_dir"
  bash tools/wine-env.sh start "$contrast_dir"
  . "$contrast_dir/env.sh"
  wreg() { timeout 60 "$TABRINO_WINE64" reg "$@" >/dev/null; }
  colours='HKCU\Control Panel\Colors'
  wreg add 'HKCU\Control Panel\Accessibility\HighContrast' /v Flags /t REG_SZ /d 127 /f
  wreg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive \
    /t REG_SZ /d 0 /f
  for c in Window:0 ButtonFace:0 ButtonDkShadow:0 WindowText:255 ButtonText:255 \
      ButtonHilight:255 HilightText:255 InfoText:255; do
    v=${c#*:}; wreg add "$colours" /v "${c%%:*}" /t REG_SZ /d "$v $v $v" /f
  done
  wreg add "$colours" /v HotTrackingColor /t REG_SZ /d '255 255 0' /f
  wreg add "$colours" /v Hilight /t REG_SZ /d '0 128 255' /f
  wreg add "$colours" /v ButtonLight /t REG_SZ /d '192 192 192' /f
  wreg add "$colours" /v ButtonShadow /t REG_SZ /d '128 128 128' /f
  wreg add "$colours" /v GrayText /t REG_SZ /d '0 255 0' /f
  shoot main build/shots/contrast/main.png 380x300+322+225
  shoot late build/shots/contrast/late.png 400x220+624+548
  bash tools/wine-env.sh stop "$contrast_dir"
  rm -rf "$contrast_dir"
  montage build/shots/contrast/main.png build/shots/contrast/late.png -tile 2x1 -geometry +6+6 \
    -background '#808080' docs/high-contrast.png
  echo "saved docs/high-contrast.png"
  bash tools/wine-env.sh start "$env_dir"
  . "$env_dir/env.sh"
fi
[ "$what" = all ] || [ "$what" = scaling ] || exit 0

# The same window, pop-up, tray menu and a message box at 125%, 150% and
# 200% display scaling: one picture per scaling, each scene cropped around
# what it shows (the sizes at 100%, scaled).
bash tools/wine-env.sh stop "$env_dir"
mkdir -p build/shots/dpi
for dpi in 120 144 192; do
  sw=1024 sh=768
  [ "$dpi" -ge 192 ] && sw=2048 sh=1536
  TABRINO_WINE_DPI=$dpi TABRINO_WINE_SCREEN=${sw}x${sh} bash tools/wine-env.sh start "$env_dir"
  . "$env_dir/env.sh"
  s() { echo $(( $1 * dpi / 96 )); }
  mw=$(s 380) mh=$(s 320)
  shoot main "build/shots/dpi/main.png" "${mw}x${mh}+$(( (sw - mw) / 2 ))+$(( (sh - mh) / 2 ))"
  shoot box "build/shots/dpi/box.png" "${mw}x${mh}+$(( (sw - mw) / 2 ))+$(( (sh - mh) / 2 ))"
  pw=$(s 280) ph=$(s 200)
  shoot popup "build/shots/dpi/popup.png" "${pw}x$(( ph + 20 ))+$(( sw - pw ))+$(( sh - ph - 20 ))"
  shoot tray "build/shots/dpi/tray.png" "${pw}x$(( ph + 20 ))+$(( sw - pw ))+$(( sh - ph - 20 ))"
  montage build/shots/dpi/main.png build/shots/dpi/box.png build/shots/dpi/popup.png \
    build/shots/dpi/tray.png -tile 2x2 -geometry +6+6 -background '#808080' "docs/scaling-$dpi.png"
  echo "saved docs/scaling-$dpi.png"
  bash tools/wine-env.sh stop "$env_dir"
done
