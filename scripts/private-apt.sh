# Sourced by the scripts that fetch packages without installing them
# (zlib-source.sh, wine32.sh): an apt configuration and state of its own.
#
#   ostrel_private_apt DIR WRITE_SOURCES [LINE...]
#
# makes DIR with apt's lists, cache and an empty dpkg status, has
# WRITE_SOURCES (a function) write the sources into DIR/sources.list.d, and
# writes DIR/apt.conf, with each LINE appended to it. The caller exports
# APT_CONFIG=DIR/apt.conf for the apt commands it runs; the machine's own
# apt state is neither read nor changed.
ostrel_private_apt() {
  local a="$1" write_sources="$2" line
  shift 2
  mkdir -p "$a/lists/partial" "$a/cache/archives/partial" "$a/dpkg" "$a/sources.list.d" "$a/prefs.d" || return 1
  touch "$a/dpkg/status" || return 1
  "$write_sources" "$a/sources.list.d" || return 1
  {
    cat <<EOF
Dir::Etc::sourcelist "/dev/null";
Dir::Etc::sourceparts "$a/sources.list.d/";
Dir::Etc::preferencesparts "$a/prefs.d/";
Dir::State::lists "$a/lists/";
Dir::State::status "$a/dpkg/status";
Dir::State::extended_states "$a/extended_states";
Dir::Cache "$a/cache/";
Dir::Cache::archives "$a/cache/archives/";
Debug::NoLocking "true";
APT::Sandbox::User "root";
EOF
    for line in "$@"; do printf '%s\n' "$line"; done
  } >"$a/apt.conf"
}
