#!/usr/bin/env bash
# Checks a built Debian package of TALVEN Modeler with Debian's own tools:
# lintian (no error, no warning), desktop-file-validate on its desktop entry
# and appstreamcli on its metainfo. Installs nothing: the package is unpacked
# into a temporary folder.
#   scripts/check-package.sh build/release/talven-modeler_<version>_<arch>.deb
set -euo pipefail
deb=${1:?usage: scripts/check-package.sh <package.deb>}
[[ -f "$deb" ]] || { echo "check-package: $deb not found" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
check() {
  local what=$1; shift
  if "$@" >"$work/out" 2>&1; then
    echo "package: $what ok" >&2
  else
    echo "package: $what FAILED" >&2
    cat "$work/out" >&2
    status=1
  fi
}

# --fail-on warning: a warning fails like an error; info and pedantic tags do not.
check "lintian" lintian --fail-on error,warning --tag-display-limit 0 "$deb"
dpkg-deb -x "$deb" "$work/root"
check "desktop-file-validate" desktop-file-validate "$work/root/usr/share/applications/talven-modeler.desktop"
check "appstreamcli validate" appstreamcli validate --no-net --explain \
  "$work/root/usr/share/metainfo/talven-modeler.metainfo.xml"
exit $status
