#!/usr/bin/env bash
# The randomized race of node messages at its full size: 1,000 messages sent
# by tarnhost send at random moments while callers read them, through tarnhost
# run and tarnhost serve on both builds; none may be lost or shown twice. The
# suite runs the same race with fewer messages. Extra arguments go to the
# race (--messages N, --seed S, --parts run-native,serve-image).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -x build/tools/tarnhost ] || scripts/build.sh
exec python3 tests/race/node_message_race.py build/tools/tarnhost build/examples/bbs/LANG --messages 1000 "$@"
