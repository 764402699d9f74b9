#!/usr/bin/env bash
# The main job: builds everything, packs a small generated payload with
# ostrel-pack (one archive, and the same split into volumes), lists and
# tests it, extracts it and checks the files came back unchanged.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh
for preset in native win64 win32; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

pack="$root/build/native/pack/ostrel-pack"
demo="$root/build/demo"
rm -rf "$demo"
mkdir -p "$demo/payload/docs"
cd "$demo"
seq 1 200000 > payload/numbers.txt
yes "ostrel demo: a line of text to compress" | head -n 40000 > payload/docs/notes.txt
head -c 1500000 /dev/urandom > payload/random.bin
printf 'read me\r\n' > payload/docs/readme.txt

"$pack" create -t "Demo" -o demo.arc payload
"$pack" create -t "Demo" -o split.arc --volume-size 200000 -q payload
"$pack" list demo.arc
"$pack" test demo.arc
"$pack" test split.arc
"$pack" extract split.arc -d restored --full-path
diff -r payload restored
echo "volumes: $(ls split.* | tr '\n' ' ')"
echo "extracted into $demo/restored: identical to the payload"
