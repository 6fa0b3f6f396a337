#!/usr/bin/env bash
# Static check of a release exe that cannot be run here:
#   check-pe.sh program.exe pei-i386|pei-x86-64 [gui|console] [MAX_BYTES] [DELAYED] [ABSENT]
# It must be a PE of the given kind and subsystem (gui when not given) that
# imports only DLLs shipped with Windows (no libstdc++, libgcc or winpthread
# beside it). DELAYED, a comma-separated list of DLL names, are the DLLs it
# must load at their first call: named in the program, not among the imports
# loaded with it. ABSENT, a comma-separated list of texts, must not occur in
# it: each marks library code a size measure keeps out (system/lean_runtime.cpp).
set -euo pipefail
exe=${1:?usage: check-pe.sh program.exe FORMAT}
format=${2:?usage: check-pe.sh program.exe FORMAT}
kind=${3:-gui}
max=${4:-}
delayed=${5:-}
absent=${6:-}
subsystem=00000002
[ "$kind" = console ] && subsystem=00000003
objdump=objdump
for o in i686-w64-mingw32-objdump x86_64-w64-mingw32-objdump; do
  command -v "$o" >/dev/null && objdump=$o && break
done

fail=0
header=$("$objdump" -f "$exe")
if ! grep -q "file format $format\$" <<<"$header"; then
  echo "FAIL: $exe is not $format:"; echo "$header"; fail=1
fi
private=$("$objdump" -p "$exe")
if ! grep -qE "^Subsystem\s+$subsystem" <<<"$private"; then
  echo "FAIL: $exe is not a Windows $kind program"; grep -E '^Subsystem' <<<"$private" || true; fail=1
fi
if [ "$format" = pei-i386 ] && ! grep -qE '^Magic\s+010b' <<<"$private"; then
  echo "FAIL: $exe is not PE32 (optional header magic 0x10b)"; fail=1
fi

allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|shell32|shlwapi|advapi32|ole32|oleaut32|winmm|bcrypt|msvcrt|version|uxtheme)\.dll$'
imports=$(grep -E '^\s*DLL Name:' <<<"$private" | awk '{print $3}')
if [ -z "$imports" ]; then
  echo "FAIL: no imports found in $exe"; fail=1
fi
for dll in $imports; do
  if ! tr 'A-Z' 'a-z' <<<"$dll" | grep -qE "$allowed"; then
    echo "FAIL: $exe imports $dll, which does not ship with Windows"; fail=1
  fi
done
echo "imports: $(echo $imports)"
names=$(strings -a "$exe" | tr 'A-Z' 'a-z')
for dll in ${delayed//,/ }; do
  if tr 'A-Z' 'a-z' <<<"$imports" | grep -qxF "$dll"; then
    echo "FAIL: $exe loads $dll at start; it should load at its first call"; fail=1
  elif ! grep -qxF "$dll" <<<"$names"; then
    echo "FAIL: $exe does not name $dll at all"; fail=1
  fi
done
[ -n "$delayed" ] && echo "loaded at first call: ${delayed//,/ }"
IFS=, read -ra marks <<<"$absent"
for mark in "${marks[@]}"; do
  if strings -a "$exe" | grep -qF "$mark"; then
    echo "FAIL: $exe holds \"$mark\": library code a size measure keeps out is back"; fail=1
  fi
done
size=$(stat -c %s "$exe")
echo "size: $size bytes"
if [ -n "$max" ] && [ "$size" -gt "$max" ]; then
  echo "FAIL: $exe is $size bytes, above the $max allowed"; fail=1
fi
[ "$fail" -eq 0 ] && echo "PASS: $exe is a $format $kind program importing only Windows DLLs"
exit "$fail"
