#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those not yet installed.
# Usage: tools/install-deps.sh [GROUP...]   (groups: base, fuzz, bench; default base)
set -euo pipefail

# The one list of packages, by group. New subsystems add their packages here.
declare -A PACKAGES=(
  [base]="build-essential cmake pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev imagemagick
          libsdl2-dev libgl1-mesa-dri libglu1-mesa-dev libpng-dev libjpeg62-turbo-dev xvfb
          libopenal-dev libvorbis-dev libfontconfig-dev libfreetype-dev fonts-liberation
          libhidapi-dev libedit-dev ccache"
  [fuzz]="clang libclang-rt-14-dev"
  # The references benchmarks measure beside ours; the engine never links them.
  [bench]="lua5.4 liblua5.4-dev luajit libluajit-5.1-dev libassimp-dev"
)

installed() {
  dpkg -s "$1" 2>/dev/null | grep -qx 'Status: install ok installed'
}

groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(base)

missing=()
for group in "${groups[@]}"; do
  if [ -z "${PACKAGES[$group]+set}" ]; then
    echo "install-deps: unknown group '$group' (known: ${!PACKAGES[*]})" >&2
    exit 2
  fi
  for package in ${PACKAGES[$group]}; do
    installed "$package" || missing+=("$package")
  done
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "install-deps: installing ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps: run as root or install sudo: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  sudo=(sudo)
fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
