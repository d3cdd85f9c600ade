#!/usr/bin/env bash
# Installs every Debian package that the build and the tests use (with --fuzz, also clang and its
# fuzzing runtime for `make fuzz`). Idempotent: packages already installed are skipped, and the
# package lists are refreshed only when something must be installed.
set -euo pipefail

packages=(
  # toolchain and test frameworks
  g++ make cmake ninja-build pkg-config ccache
  # the Debian package (make package): dependencies read from the programs' libraries
  dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  # engine libraries
  libpugixml-dev libpcre2-dev libzip-dev libdeflate-dev libicu-dev
  # command-line program
  libcli11-dev nlohmann-json3-dev libfmt-dev
  # desktop program and its tests (Qt Charts needs the OpenGL module's CMake files)
  qt6-base-dev qt6-charts-dev libqt6opengl6-dev qt6-translations-l10n
  # spreadsheet fixtures written by tests
  libxlsxwriter-dev
  # the reader that the xls oracle test compares with (loaded by the system python3)
  python3-xlrd
  # the reader that the xlsx oracle test compares with (system python3 too)
  python3 python3-openpyxl
)

if [ "${1:-}" = "--fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
