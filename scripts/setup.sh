#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Quick when all is there.
set -euo pipefail
packages=(g++ binutils cmake ninja-build pkgconf libunicorn-dev libvterm-dev dosbox
          libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev libtomlplusplus-dev
          libansilove-dev ansilove libpng-dev clang libclang-rt-dev python3 python3-pyte
          libtelnet-dev libtelnet-utils inetutils-telnet tmux help2man systemd
          glusterfs-server glusterfs-client moosefs-master moosefs-chunkserver moosefs-client
          moosefs-metalogger fuse3 nftables iproute2 util-linux
          libboost1.74-dev nlohmann-json3-dev fonts-pc chromium chromium-driver)
packages+=(zlib1g-dev)   # the stand-in host's crc32 of the node message bytes shown
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# npm for the web page's packages: Debian's, unless a Node.js with its own npm is there.
if ! command -v npm >/dev/null 2>&1; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends npm
fi
# The npm packages of serve --web's page (xterm.js), as its lock file names them.
page="$(cd "$(dirname "$0")/.." && pwd)/tools/tarnhost/serve/page"
if ! cmp -s "$page/package-lock.json" "$page/node_modules/.installed-lock.json"; then
  (cd "$page" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$page/package-lock.json" "$page/node_modules/.installed-lock.json"
fi
