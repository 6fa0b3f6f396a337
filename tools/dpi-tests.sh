#!/usr/bin/env bash
# The GUI tests that show the window, the pop-up and their captions at
# display scalings of 125%, 150% and 200%, each in a Wine environment set to
# that DPI (a prefix of its own beside the shared one, made once):
#   dpi-tests.sh WINDOWS_BUILD_DIR
set -uo pipefail
build=${1:?usage: dpi-tests.sh WINDOWS_BUILD_DIR}
build=$(cd "$build" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
dir="$build/wine-dpi"
filter='MainWindowTest.TheFormScales*:MainWindowTest.TheRepeatColumn*:MainWindowTest.FirstStartCreates*'
filter+=':MainWindowTest.DueScheduleRaises*:MainWindowTest.EmptyInputsWarn*:TrayTest.Minimising*'
status=0
for dpi in 120 144 192; do
  echo "== ${dpi} DPI"
  # A screen as large as the scaling's users have (at 200% the window and
  # the pop-up would not fit beside each other on 1024 by 768).
  screen=1024x768
  [ "$dpi" -ge 192 ] && screen=2048x1536
  if ! TABRINO_WINE_DPI=$dpi TABRINO_WINE_SCREEN=$screen bash "$here/wine-env.sh" start "$dir"; then
    status=1
    continue
  fi
  (cd "$build/tests" && TABRINO_RUN_TIMEOUT=${TABRINO_RUN_TIMEOUT:-900} \
     bash "$here/wine-run.sh" "$dir" ./gui_tests.exe --gtest_filter="$filter") || status=1
  bash "$here/wine-env.sh" stop "$dir"
done
exit $status
