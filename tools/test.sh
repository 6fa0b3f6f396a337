#!/usr/bin/env bash
# Checks the sources' format, builds all four builds and runs every test: the
# native core tests, the same with clang's AddressSanitizer and
# UndefinedBehaviorSanitizer plus a short run of every fuzz target, the
# Windows tests under 64-bit Wine, the static check of the i686 release,
# and that the release zip is reproducible (two builds in different
# folders, byte-identical).
# Installs what is missing first. Safe to run again.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/setup-debian.sh || exit 1

failed=()
echo "=== format: every C++ file as .clang-format has it"
if ! git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror; then
  failed+=("format")
fi

presets=(linux sanitize win64 win32)
for preset in "${presets[@]}"; do
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" >/dev/null || ! cmake --build --preset "$preset"; then
    failed+=("$preset build")
    continue
  fi
done

for preset in "${presets[@]}"; do
  [ -f "build/$preset/CTestTestfile.cmake" ] || continue
  echo "=== $preset: tests"
  # Native tests keep both cores busy. Under Wine each environment (the
  # shared one and those of the code-page, scaling and sync suites) runs one
  # GUI suite at a time, and those suites mostly wait for the window, so the
  # environments run side by side.
  jobs=1
  [ "$preset" = linux ] || [ "$preset" = sanitize ] && jobs=2
  [ "$preset" = win64 ] && jobs=6
  # A test that hangs fails on its own limit (or this one, for a test that
  # names none) rather than holding up every suite after it.
  if ! ctest --preset "$preset" -j "$jobs" --timeout 1800 --output-on-failure; then
    failed+=("$preset tests")
  fi
done

echo "=== release: reproducible"
if ! bash tools/reproducible.sh; then
  failed+=("reproducible release")
fi

if [ "${#failed[@]}" -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "All builds and tests passed."
