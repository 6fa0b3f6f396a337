#!/usr/bin/env bash
# Installs what building and testing Tabrino needs on Debian 12, and nothing
# that is already there. Safe to run again. Needs root (or sudo).
set -euo pipefail

packages=(
  cmake ninja-build g++ clang clang-format libclang-rt-14-dev
  libgtest-dev googletest libbenchmark-dev libssl-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-win32 binutils-mingw-w64
  wine wine64 xvfb xauth x11-utils xdotool imagemagick
  fonts-wqy-microhei locales procps python3 python3-icalendar python3-dateutil tzdata zlib1g-dev
  libcurl4-openssl-dev libexpat1-dev radicale xandikos python3-caldav openssl
  khal faketime
  cyrus-imapd cyrus-caldav cyrus-admin sasl2-bin
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  # wine32 cannot run on these kernels, so recommends stay out.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine only creates files with Chinese names when the locale really exists;
# the GUI tests also run the program under an English (code page 1252) and
# a Traditional Chinese (950) system.
generate=()
for wanted in zh_CN en_US zh_TW; do
  if ! locale -a 2>/dev/null | grep -qi "^${wanted}\.utf-\?8$"; then
    if ! grep -q "^${wanted}.UTF-8 UTF-8" /etc/locale.gen 2>/dev/null; then
      echo "${wanted}.UTF-8 UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    generate+=("$wanted")
  fi
done
if [ ${#generate[@]} -gt 0 ]; then
  echo "Generating the locales ${generate[*]} (UTF-8)"
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
