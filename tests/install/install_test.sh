#!/usr/bin/env bash
# cmake --install of the build in $1: what goes where (--prefix, DESTDIR), the
# installed tarnhost and twlc run from / with the build tree hidden under an
# empty tmpfs (in a mount namespace of the test's own, as root), the man pages
# made from the tools' --help, and the systemd unit checked by systemd-analyze
# verify where there is one. Everything lives in a temporary directory,
# removed however the test ends.
set -uo pipefail
build=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
expect_file() { [ -f "$1" ] || fail "not installed: ${1#"$scratch"/}"; }
expect_in() { grep -qF -- "$2" <<<"$1" || fail "$3: no line holding: $2"; }

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "cmake --install"; }
for f in bin/tarnhost bin/twlc share/nodemsg/NODEMSG.EXE share/nodemsg/NODEMSG.elf share/nodemsg/TWDOS.EXE \
         share/nodemsg/examples/bbs/tarnhost.toml share/nodemsg/examples/bbs/LANG/ENGLISH.TWL \
         share/nodemsg/examples/bbs/LANG/ENGLISH.TLI share/nodemsg/examples/bbs/DOROZ/node1.ra \
         share/nodemsg/examples/ENGLISH.toml lib/nodemsg/libnodemsg_native.so share/doc/nodemsg/SYSOP.md \
         share/doc/nodemsg/README.md share/man/man1/tarnhost.1 share/man/man1/twlc.1 \
         lib/systemd/system/tarnhost-serve.service; do
  expect_file "$prefix/$f"
done
# The example holds no second C:\LANG (its source folder) and no test copies.
[ -e "$prefix/share/nodemsg/examples/bbs/lang" ] && fail "the example's lang/ source folder was installed beside LANG"
[ -e "$prefix/share/nodemsg/examples/bbs/pristine" ] && fail "the tests' pristine copies were installed"

# DESTDIR: the same below it, for the prefix given; the unit names the prefix, not DESTDIR.
DESTDIR=$scratch/dest cmake --install "$build" --prefix /opt/nodemsg >"$scratch/dest.log" 2>&1 || fail "DESTDIR install"
expect_file "$scratch/dest/opt/nodemsg/bin/tarnhost"
expect_file "$scratch/dest/opt/nodemsg/share/nodemsg/NODEMSG.EXE"
expect_in "$(cat "$scratch/dest/opt/nodemsg/lib/systemd/system/tarnhost-serve.service" 2>/dev/null)" \
  "ExecStart=/opt/nodemsg/bin/tarnhost serve --bbs /srv/bbs" "the DESTDIR unit"

# The installed tools from /, the build tree out of sight when the test may
# make a mount namespace (root), else only from another directory.
runs='cd / &&
  "$0/bin/tarnhost" run --show none </dev/null &&
  "$0/bin/tarnhost" run --build native --node 2 --show none </dev/null &&
  "$0/bin/twlc" check "$0/share/nodemsg/examples/bbs/LANG/ENGLISH.TWL" &&
  "$0/bin/tarnhost" profile </dev/null | grep -m1 "host calls:" &&
  "$0/bin/tarnhost" --version'
if [ "$(id -u)" -eq 0 ] && unshare -m true 2>/dev/null; then
  out=$(unshare -m sh -c "mount -t tmpfs tmpfs \"$build\" && [ -z \"\$(ls -A \"$build\")\" ] && $runs" "$prefix" 2>&1) ||
    fail "the installed tools with the build tree hidden: $out"
else
  echo "not root or no mount namespace: the build tree stays in sight"
  out=$(sh -c "$runs" "$prefix" 2>&1) || fail "the installed tools: $out"
fi
expect_in "$out" 'node message file C:\DOROZ\node1.ra (DOROZ): delivered and deleted (149 bytes)' "run"
expect_in "$out" 'display file C:\TXT\BULLETIN: .ANS shown' "run"
expect_in "$out" 'node message file C:\TARNWICK\node2.ra (TARNWICK): delivered and deleted (99 bytes)' "run --build native"
expect_in "$out" "every prompt is found as numbered" "twlc check"
expect_in "$out" "host calls:" "profile (the image's symbols)"
expect_in "$out" "tarnhost 1.0.0" "--version"
# The installed example was only read: run works on a copy.
expect_file "$prefix/share/nodemsg/examples/bbs/DOROZ/node1.ra"

# The man pages say what --help says, each subcommand's too.
page=$(cat "$prefix/share/man/man1/tarnhost.1")
expect_in "$page" ".TH TARNHOST" "tarnhost.1"
for sub in run send serve show dosbox; do expect_in "$page" "TARNHOST $(tr a-z A-Z <<<"$sub")" "tarnhost.1"; done
expect_in "$page" "$("$build/tools/tarnhost" send --help | grep -m1 -- '--raw' | sed 's/\\/\\e/g')" "tarnhost.1 (send --help)"
expect_in "$(cat "$prefix/share/man/man1/twlc.1")" "TWLC CHECK" "twlc.1"
if command -v man >/dev/null; then
  man -l "$prefix/share/man/man1/tarnhost.1" >/dev/null 2>"$scratch/man.err" || fail "man cannot show tarnhost.1: $(cat "$scratch/man.err")"
fi

# The unit: its hardening, and systemd's own check of it (the man page it names found too).
unit=$prefix/lib/systemd/system/tarnhost-serve.service
for line in "ExecStart=$prefix/bin/tarnhost serve --bbs /srv/bbs" "User=tarnhost" "ProtectSystem=strict" \
            "ReadWritePaths=/srv/bbs" "NoNewPrivileges=yes" "PrivateTmp=yes" "ProtectHome=yes"; do
  expect_in "$(cat "$unit")" "$line" "the unit"
done
if command -v systemd-analyze >/dev/null; then
  verify=$(MANPATH=$prefix/share/man systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $verify"
  [ -z "$verify" ] || fail "systemd-analyze verify said: $verify"
else
  echo "no systemd-analyze here: the unit is not verified"
fi

[ "$failures" -eq 0 ] && echo "install: every check passed"
exit $((failures > 0))
