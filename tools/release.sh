#!/usr/bin/env bash
# Builds the release from a clean build folder and writes
# dist/Tabrino-<version>.zip: Tabrino.exe, tabrino-cli.exe, 使用说明.txt (GBK,
# CRLF, for Notepad on a Chinese Windows) and SHA256SUMS. The version comes
# from the program's version resource (resources/tabrino.rc). The build is
# reproducible: the same source in any folder gives the same bytes.
#
# usage: tools/release.sh [OUTPUT_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-dist}

if [ -z "${TABRINO_SKIP_SETUP:-}" ]; then bash tools/setup-debian.sh; fi

version=$(sed -n 's/^ *FILEVERSION \([0-9]*\),\([0-9]*\),\([0-9]*\),[0-9]*.*/\1.\2.\3/p' resources/tabrino.rc)
if [ -z "$version" ]; then
  echo "release: no FILEVERSION in resources/tabrino.rc" >&2
  exit 1
fi

build=build/release
rm -rf "$build"
cmake --preset win32 -B "$build" >/dev/null
cmake --build "$build" --target Tabrino tabrino-cli

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$build/system/Tabrino.exe" "$build/cli/tabrino-cli.exe" "$stage/"
guide="使用说明.txt"
sed "s/@VERSION@/$version/" docs/guide.txt | iconv -f UTF-8 -t GBK | sed 's/$/\r/' >"$stage/$guide"
(cd "$stage" && sha256sum Tabrino.exe tabrino-cli.exe "$guide" >SHA256SUMS)

mkdir -p "$out"
zip="$out/Tabrino-$version.zip"
/usr/bin/python3 - "$stage" "$zip" "$guide" <<'PY'
import sys, zipfile

stage, target, guide = sys.argv[1], sys.argv[2], sys.argv[3]


class GbkName(zipfile.ZipInfo):
    # Names in the Chinese code page, as a Chinese Windows' own zip folders
    # read them (they do not all honour the UTF-8 flag).
    def _encodeFilenameFlags(self):
        return self.filename.encode("gbk"), self.flag_bits


# Fixed order, times and attributes: the same files give the same archive.
with zipfile.ZipFile(target, "w") as z:
    for name in ["Tabrino.exe", "tabrino-cli.exe", guide, "SHA256SUMS"]:
        info = GbkName(name, date_time=(2000, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        info.create_system = 0
        info.external_attr = 0
        with open(stage + "/" + name, "rb") as f:
            z.writestr(info, f.read(), compresslevel=9)
PY
echo "release: $zip"
(cd "$stage" && ls -l Tabrino.exe tabrino-cli.exe "$guide" SHA256SUMS && cat SHA256SUMS)
sha256sum "$zip"
