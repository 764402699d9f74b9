# Sourced by the scripts that fetch a Debian source package into the user's
# cache (zlib-source.sh, lzma-source.sh):
#
#   ostrel_debian_source NAME STAMP CHECK PACKAGE...
#
# unpacks the first of the PACKAGEs (apt's "name" or "name=version") that the
# archive has into ${XDG_CACHE_HOME:-$HOME/.cache}/ostrel/NAME/src, once,
# shared by every clone: made in a folder beside it under a lock and renamed
# into place when complete, so a repeat call only prints the folder. CHECK
# names the files (relative to src, separated by spaces) whose presence shows
# a complete unpacking; STAMP, stored beside it, names what the cache was made
# for, so that another STAMP makes it again. Nothing is installed: apt runs
# with a configuration and state of its own under the cache, and its sources
# are the machine's own, as deb-src.
#
# Prints the folder; returns non-zero, with a message on stderr, when the
# source cannot be had.
. "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"

# The machine's apt sources as deb-src.
ostrel_deb_src_sources() {
  local out="$1" f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in
      *.sources) sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$out/$(basename "$f")" ;;
      *) sed -nE 's/^deb([[:space:]])/deb-src\1/p' "$f" >"$out/$(basename "$f")" ;;
    esac
  done
}

ostrel_debian_source() {
  local name="$1" stamp="$2" check="$3"
  shift 3
  local cache="${XDG_CACHE_HOME:-${OSTREL_REAL_HOME:-$HOME}/.cache}/ostrel"
  local dest="$cache/$name"

  _ostrel_source_ready() {
    local f
    [ "$(cat "$dest/ready" 2>/dev/null)" = "$stamp" ] || return 1
    for f in $check; do [ -f "$dest/src/$f" ] || return 1; done
  }

  # Downloads and unpacks the source into $1 (a new folder), as $1/src.
  _ostrel_make_source() {
    local tmp="$1" a="$1/apt" dsc orig f
    shift
    mkdir -p "$tmp/dl"
    ostrel_private_apt "$a" ostrel_deb_src_sources || return 1
    (
      export APT_CONFIG="$a/apt.conf" DEBIAN_FRONTEND=noninteractive
      set -e
      apt-get update -qq 2>/dev/null
      cd "$tmp/dl"
      for want in "$@"; do
        rm -f ./*
        apt-get source -qq --download-only "$want" >/dev/null 2>&1 && exit 0
      done
      exit 1
    ) || {
      echo "$name: downloading the Debian source package ($*) failed" >&2
      return 1
    }
    dsc="$(ls "$tmp"/dl/*.dsc 2>/dev/null | head -n 1)"
    if command -v dpkg-source >/dev/null && [ -n "$dsc" ]; then
      dpkg-source -q --no-check -x "$dsc" "$tmp/src" >/dev/null || return 1
    else
      orig="$(ls "$tmp"/dl/*.orig.tar.* 2>/dev/null | head -n 1)"
      [ -n "$orig" ] || {
        echo "$name: the source package has no original tarball" >&2
        return 1
      }
      mkdir -p "$tmp/src"
      tar -xf "$orig" -C "$tmp/src" --strip-components=1 || return 1
    fi
    for f in $check; do
      [ -f "$tmp/src/$f" ] || {
        echo "$name: the unpacked source has no $f" >&2
        return 1
      }
    done
    rm -rf "$a" "$tmp/dl"
    echo "$stamp" >"$tmp/ready"
  }

  if ! _ostrel_source_ready; then
    mkdir -p "$cache" || return 1
    (
      flock 8
      _ostrel_source_ready && exit 0
      echo "$name: fetching the Debian source into $dest (once)" >&2
      # What an interrupted run left behind is removed first.
      rm -rf "$dest.new" "$dest.old"
      if ! _ostrel_make_source "$dest.new" "$@"; then
        rm -rf "$dest.new"
        exit 1
      fi
      [ ! -e "$dest" ] || mv "$dest" "$dest.old"
      mv "$dest.new" "$dest"
      rm -rf "$dest.old"
    ) 8>"$dest.lock" || return 1
  fi
  echo "$dest/src"
}
