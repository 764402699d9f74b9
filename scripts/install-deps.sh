#!/usr/bin/env bash
# Installs every Debian package the project needs to build and test.
# Idempotent: packages already present are left alone, apt is not touched then.
set -euo pipefail

packages=(
  cmake ninja-build g++ make pkg-config
  zlib1g-dev libgtest-dev googletest libtomlplusplus-dev
  g++-mingw-w64-x86-64 g++-mingw-w64-i686 binutils-mingw-w64
  libz-mingw-w64-dev
  wine wine64
  clang-14 libclang-rt-14-dev
  xvfb xdotool imagemagick x11-utils
  fonts-noto-cjk fonts-noto-core locales
  zip unzip pigz zopfli
  python3 python3-jsonschema python3-yaml
  osslsigncode openssl lintian dpkg-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The language tests run Wine as a German user: the locale must exist.
german_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$'
}

if [ ${#missing[@]} -eq 0 ] && german_locale; then
  exit 0
fi

echo "installing: ${missing[*]}" >&2
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
if ! german_locale; then
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null || echo 'de_DE.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi
