#!/usr/bin/env bash
# Fetches Debian's zlib source and prints the folder that holds zlib.h and
# inflate.c: the source package of the installed MinGW zlib (libz-mingw-w64)
# where the archive has it, else the system zlib's of the installed version
# (the same upstream release), else the archive's current zlib. The nested stub build compiles the decoder from
# it with the stub's size settings in place of the prebuilt libz.a.
#
# The source is unpacked once into ${XDG_CACHE_HOME:-$HOME/.cache}/ostrel/zlib-src,
# shared by every clone: made in a folder beside it under a lock and renamed
# into place when complete, so a repeat call only prints the folder. Nothing
# is installed: apt runs with a configuration and state of its own under the
# cache, and its sources are the machine's own, as deb-src.
#
# Exits non-zero, with a message on stderr, when the source cannot be had.
set -euo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"

cache="${XDG_CACHE_HOME:-${OSTREL_REAL_HOME:-$HOME}/.cache}/ostrel"
dest="$cache/zlib-src"

# The versions the cache was made for; other installed versions make it again.
mingw="$(dpkg-query -W -f='${Version}' libz-mingw-w64 2>/dev/null || true)"
native="$(dpkg-query -W -f='${Version}' zlib1g 2>/dev/null || true)"
stamp="recipe 1; libz-mingw-w64 ${mingw:-none}; zlib1g ${native:-none}"

ready() { [ "$(cat "$dest/ready" 2>/dev/null)" = "$stamp" ] && [ -f "$dest/src/inflate.c" ]; }

# The machine's apt sources as deb-src.
sources() {
  local out="$1" f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in
      *.sources) sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$out/$(basename "$f")" ;;
      *) sed -nE 's/^deb([[:space:]])/deb-src\1/p' "$f" >"$out/$(basename "$f")" ;;
    esac
  done
}

# Downloads and unpacks the source into $1 (a new folder), as $1/src.
make_source() {
  local tmp="$1" a="$1/apt" dsc
  mkdir -p "$tmp/dl"
  ostrel_private_apt "$a" sources || return 1
  (
    export APT_CONFIG="$a/apt.conf" DEBIAN_FRONTEND=noninteractive
    set -e
    apt-get update -qq 2>/dev/null
    cd "$tmp/dl"
    for want in ${mingw:+"libz-mingw-w64=$mingw"} ${native:+"zlib=$native"} zlib; do
      rm -f ./*
      apt-get source -qq --download-only "$want" >/dev/null 2>&1 && exit 0
    done
    exit 1
  ) || {
    echo "zlib-source.sh: downloading Debian's zlib source package failed" >&2
    return 1
  }
  dsc="$(ls "$tmp"/dl/*.dsc 2>/dev/null | head -n 1)"
  if command -v dpkg-source >/dev/null && [ -n "$dsc" ]; then
    dpkg-source -q --no-check -x "$dsc" "$tmp/src" >/dev/null || return 1
  else
    local orig
    orig="$(ls "$tmp"/dl/*.orig.tar.* 2>/dev/null | head -n 1)"
    [ -n "$orig" ] || {
      echo "zlib-source.sh: the source package has no original tarball" >&2
      return 1
    }
    mkdir -p "$tmp/src"
    tar -xf "$orig" -C "$tmp/src" --strip-components=1 || return 1
  fi
  [ -f "$tmp/src/inflate.c" ] && [ -f "$tmp/src/zlib.h" ] || {
    echo "zlib-source.sh: the unpacked source has no inflate.c and zlib.h" >&2
    return 1
  }
  rm -rf "$a" "$tmp/dl" "$tmp"/*.orig.tar.*
  echo "$stamp" >"$tmp/ready"
}

if ! ready; then
  mkdir -p "$cache"
  (
    flock 8
    ready && exit 0
    echo "zlib-source.sh: fetching the zlib source into $dest (once)" >&2
    # What an interrupted run left behind is removed first.
    rm -rf "$dest.new" "$dest.old"
    if ! make_source "$dest.new"; then
      rm -rf "$dest.new"
      exit 1
    fi
    [ ! -e "$dest" ] || mv "$dest" "$dest.old"
    mv "$dest.new" "$dest"
    rm -rf "$dest.old"
  ) 8>"$dest.lock"
fi
echo "$dest/src"
