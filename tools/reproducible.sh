#!/usr/bin/env bash
# Checks that the release is reproducible: the committed source (or the tree
# itself where there is no git), cloned into two folders of different names
# and depths, gives byte-identical
# Tabrino.exe, tabrino-cli.exe and release zip (tools/release.sh in each).
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/a" "$work/second/folder/b"
for side in a second/folder/b; do
  if [ -d .git ] && command -v git >/dev/null; then
    rm -rf "${work:?}/$side"
    git clone -q . "$work/$side"
  else
    # A tree without git (an unpacked archive): its files, without builds.
    tar --exclude=./build --exclude=./dist -cf - . | tar -xf - -C "$work/$side"
  fi
done
for side in a second/folder/b; do
  TABRINO_SKIP_SETUP=1 bash "$work/$side/tools/release.sh" "$work/$side/dist" >"$work/$(basename "$side").log" 2>&1 ||
    { cat "$work/$(basename "$side").log"; exit 1; }
done
status=0
for f in build/release/system/Tabrino.exe build/release/cli/tabrino-cli.exe; do
  if ! cmp "$work/a/$f" "$work/second/folder/b/$f"; then status=1; fi
done
zip_a=$(ls "$work/a/dist/"*.zip)
zip_b=$(ls "$work/second/folder/b/dist/"*.zip)
if ! cmp "$zip_a" "$zip_b"; then status=1; fi
if [ "$status" -eq 0 ]; then
  echo "reproducible: two builds in different folders are byte-identical"
  (cd "$work/a" && sha256sum build/release/system/Tabrino.exe build/release/cli/tabrino-cli.exe dist/*.zip)
else
  echo "reproducible: the two builds differ" >&2
fi
exit "$status"
