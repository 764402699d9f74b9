# Sourced by wine-env.sh for 32-bit (i686) Windows programs; `bash
# scripts/wine32.sh` prepares the runtime ahead and prints where it is.
#
# 32-bit programs run in a 64-bit prefix (WoW64). Where this machine runs
# 32-bit code and has its own 32-bit Wine, that is used as it is. Where it
# does not (a kernel without IA-32 emulation), Debian's own 32-bit Wine is
# unpacked into a cache folder and its loader runs under qemu's user-mode
# emulator; the 64-bit side is a private copy of the system's Wine loader that
# finds that 32-bit loader beside it. Nothing is installed: apt runs with a
# state of its own under the cache, packages are unpacked with dpkg -x, and
# the machine's dpkg architectures, binfmt handlers and Wine stay as they are.
# The packages come from the machine's own apt sources (with the backports
# suite added, for a qemu recent enough for Wine).
#
# The cache, ${XDG_CACHE_HOME:-$HOME/.cache}/ostrel/wine32, is shared by every
# clone; wine-env.sh moves HOME into the build tree, so the caller's home is
# the one it kept in OSTREL_REAL_HOME.

. "$(dirname "${BASH_SOURCE[0]}")/private-apt.sh"

# The recipe's version: a cache made by another recipe, or for another
# version of the system's Wine, is made again.
_ostrel_wine32_recipe=1

# True when this machine runs 32-bit Windows programs with its own Wine.
ostrel_wine32_native() {
  [ -x /usr/lib/wine/wine ] && /usr/lib/wine/wine --version >/dev/null 2>&1
}

ostrel_wine32_cache() {
  echo "${XDG_CACHE_HOME:-${OSTREL_REAL_HOME:-$HOME}/.cache}/ostrel/wine32"
}

_ostrel_wine32_stamp() {
  echo "recipe $_ostrel_wine32_recipe; wine64 $(dpkg-query -W -f='${Version}' wine64 2>/dev/null)"
}

# The machine's apt sources, each suite "X-updates" joined by "X-backports".
_ostrel_wine32_sources() {
  local out="$1" f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    case "$f" in
      *.sources)
        sed -E '/^Suites:/ s/([[:space:]])([a-z]+)-updates([[:space:]]|$)/\1\2-updates \2-backports\3/' "$f" \
          >"$out/$(basename "$f")" ;;
      *)
        sed -E 'p; /^deb[[:space:]].*[[:space:]][a-z]+-updates[[:space:]]/ !d; s/([a-z]+)-updates/\1-backports/' "$f" \
          >"$out/$(basename "$f")" ;;
    esac
  done
}

# Makes the runtime in $1 (a new folder) that will be used from $2.
_ostrel_wine32_make() {
  local tmp="$1" dest="$2" a="$1/apt" wine64ver codename f
  wine64ver="$(dpkg-query -W -f='${Version}' wine64)" || {
    echo "wine32.sh: the system's wine64 package is missing (scripts/install-deps.sh installs it)" >&2
    return 1
  }
  codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
  mkdir -p "$tmp/root/etc" "$tmp/qemu" "$tmp/bin"
  ostrel_private_apt "$a" _ostrel_wine32_sources 'APT::Architecture "amd64";' \
    'APT::Architectures { "amd64"; "i386"; };' || return 1
  (
    export APT_CONFIG="$a/apt.conf" DEBIAN_FRONTEND=noninteractive
    set -e
    apt-get update -qq
    # The 32-bit Wine of the same version as the system's 64-bit one, and the
    # X extensions it opens at run time.
    apt-get install -y -qq --download-only --no-install-recommends \
      "wine32:i386=$wine64ver" "libwine:i386=$wine64ver" \
      libxrender1:i386 libxrandr2:i386 libxi6:i386 libxcursor1:i386 \
      libxinerama1:i386 libxcomposite1:i386 libxfixes3:i386 libxxf86vm1:i386 >/dev/null
    # qemu 10: the release's 7.2 ignores MAP_FIXED_NOREPLACE, and Wine's
    # address-space reservation then takes minutes for every process.
    cd "$a/cache/archives" && apt-get download -qq "qemu-user/$codename-backports" >/dev/null
  ) || {
    echo "wine32.sh: downloading the 32-bit Wine and qemu failed" >&2
    return 1
  }
  for f in "$a"/cache/archives/*_i386.deb "$a"/cache/archives/libz-mingw-w64_*_all.deb; do
    dpkg -x "$f" "$tmp/root" || return 1
  done
  dpkg -x "$a"/cache/archives/qemu-user_*.deb "$tmp/qemu" || return 1
  rm -rf "$a/cache" "$a/lists"

  # The 32-bit libraries' own ld.so.cache (the host's /lib32 is another glibc).
  printf '/lib/i386-linux-gnu\n/usr/lib/i386-linux-gnu\n' >"$tmp/root/etc/ld.so.conf"
  ldconfig -r "$tmp/root" || return 1

  # zlib1.dll marked as a Wine builtin, as libwine's install script does.
  local in="$tmp/root/usr/i686-w64-mingw32/lib/zlib1.dll"
  local out="$tmp/root/usr/lib/i386-linux-gnu/wine/i386-windows/zlib1.dll"
  { head -c 64 "$in"; printf 'Wine builtin DLL'; head -c 16 /dev/zero; tail -c +97 "$in"; } >"$out"

  # The 32-bit loader under qemu. Wine starts every child process again from
  # <loader's folder>/<argv0's name>, so argv0 names this wrapper;
  # WINELOADERNOEXEC skips the preloader, which Debian does not ship. Its
  # 64-bit children (the loader's name with "64") go to the 64-bit side.
  local w="$dest/root/usr/lib/wine"
  cat >"$tmp/root/usr/lib/wine/wine-qemu" <<EOF
#!/bin/sh
export QEMU_LD_PREFIX="$dest/root" WINELOADERNOEXEC=1
exec "$dest/qemu/usr/bin/qemu-i386" -0 "$w/wine-qemu" "$w/wine" "\$@"
EOF
  cat >"$tmp/root/usr/lib/wine/wine-qemu64" <<EOF
#!/bin/sh
exec "$dest/wow/usr/lib/wine/wine64" "\$@"
EOF
  chmod +x "$tmp/root/usr/lib/wine/wine-qemu" "$tmp/root/usr/lib/wine/wine-qemu64"

  # The 64-bit side: a copy of the system's loader whose "wine" sibling is the
  # wrapper above, and whose DLL folder also holds the 32-bit PE DLLs.
  local v="$tmp/wow/usr/lib"
  mkdir -p "$v/wine" "$v/x86_64-linux-gnu/wine" "$tmp/wow/usr/share"
  cp /usr/lib/wine/wine64 /usr/lib/wine/wineserver "$v/wine/" || return 1
  cp -a /usr/lib/x86_64-linux-gnu/wine/x86_64-unix "$v/x86_64-linux-gnu/wine/" || return 1
  ln -sfn /usr/lib/x86_64-linux-gnu/wine/x86_64-windows "$v/x86_64-linux-gnu/wine/x86_64-windows"
  ln -sfn "$dest/root/usr/lib/i386-linux-gnu/wine/i386-windows" "$v/x86_64-linux-gnu/wine/i386-windows"
  ln -sfn /usr/share/wine "$tmp/wow/usr/share/wine"
  ln -sfn "$w/wine-qemu" "$v/wine/wine"

  # The commands the project's scripts call, first on PATH.
  cat >"$tmp/bin/wine" <<EOF
#!/bin/sh
unset WINELOADER
exec "$dest/wow/usr/lib/wine/wine64" "\$@"
EOF
  cat >"$tmp/bin/wineboot" <<EOF
#!/bin/sh
exec "$dest/bin/wine" wineboot.exe "\$@"
EOF
  cat >"$tmp/bin/wineserver" <<EOF
#!/bin/sh
exec "$dest/wow/usr/lib/wine/wineserver" "\$@"
EOF
  chmod +x "$tmp/bin/wine" "$tmp/bin/wineboot" "$tmp/bin/wineserver"
  "$tmp/qemu/usr/bin/qemu-i386" --version >/dev/null || return 1
  _ostrel_wine32_stamp >"$tmp/ready"
}

# Makes the runtime ready once (later calls and other clones find it) and
# sets OSTREL_WINE32_BIN: the folder of its wine, wineboot and wineserver,
# empty where the system's Wine runs 32-bit programs itself.
ostrel_wine32() {
  OSTREL_WINE32_BIN=""
  if ostrel_wine32_native; then
    return 0
  fi
  local dest
  dest="$(ostrel_wine32_cache)"
  if [ "$(cat "$dest/ready" 2>/dev/null)" != "$(_ostrel_wine32_stamp)" ]; then
    mkdir -p "$(dirname "$dest")"
    (
      flock 8
      [ "$(cat "$dest/ready" 2>/dev/null)" = "$(_ostrel_wine32_stamp)" ] && exit 0
      echo "wine32.sh: preparing the 32-bit Wine runtime in $dest (once)" >&2
      # Made beside the cache and renamed into place when complete; what an
      # interrupted run left behind is removed first.
      rm -rf "$dest.new" "$dest.old"
      if ! _ostrel_wine32_make "$dest.new" "$dest"; then
        rm -rf "$dest.new"
        exit 1
      fi
      [ ! -e "$dest" ] || mv "$dest" "$dest.old"
      mv "$dest.new" "$dest"
      rm -rf "$dest.old"
    ) 8>"$dest.lock" || return 1
  fi
  OSTREL_WINE32_BIN="$dest/bin"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -eu
  start=$SECONDS
  ostrel_wine32
  if [ -z "$OSTREL_WINE32_BIN" ]; then
    echo "32-bit Windows programs run with the system's Wine"
  else
    echo "32-bit Wine runtime ready in $(ostrel_wine32_cache) ($((SECONDS - start)) s)"
  fi
fi
