#!/usr/bin/env bash
# Runs one Windows program under the shared Wine test environment:
#   wine-run.sh DIR program.exe [args...]
# Output goes through files (a pipe would be held open by Wine's background
# processes); the program's exit code is passed on; a hung program is killed
# after TABRINO_RUN_TIMEOUT seconds (default 600) and reported.
set -uo pipefail
dir=${1:?usage: wine-run.sh DIR program.exe [args...]}
shift
if [ ! -f "$dir/env.sh" ]; then
  echo "wine-run: the Wine test environment in $dir is not running (run the wine.start test or tools/wine-env.sh start $dir)" >&2
  exit 1
fi
# shellcheck disable=SC1091
. "$dir/env.sh"
# Another system code page for this program: Wine takes it from the locale.
if [ -n "${TABRINO_WINE_LANG:-}" ]; then
  export LANG="$TABRINO_WINE_LANG" LC_ALL="$TABRINO_WINE_LANG"
fi
limit=${TABRINO_RUN_TIMEOUT:-600}
out=$(mktemp "$dir/run.XXXXXX")
timeout --kill-after=10 "$limit" "$TABRINO_WINE64" "$@" </dev/null >"$out" 2>&1
rc=$?
cat "$out"
rm -f "$out"
if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
  echo "wine-run: $1 did not finish within ${limit}s and was killed" >&2
elif [ "$rc" -ge 128 ] && [ "$rc" -lt 160 ]; then
  echo "wine-run: $1 crashed (exit $rc)" >&2
fi
exit "$rc"
