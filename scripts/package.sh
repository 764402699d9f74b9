#!/usr/bin/env bash
# Makes both packages: the Debian package of the native build
# (ostrel-pack_VERSION_amd64.deb) and the zip of the win64 build
# (ostrel-pack-VERSION-win64.zip), each with the packer, both setup stubs
# and uninstallers, the README, the user guide and the CMake package. They
# land in build/packages/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
mkdir -p build/packages
for preset in native win64; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  (cd "build/$preset" && cpack -B "$root/build/packages" >/dev/null)
done
rm -rf build/packages/_CPack_Packages
ls -l build/packages/ostrel-pack*
