#!/usr/bin/env bash
# Two machines sharing one file system over a network of their own, for the
# tests of a BBS tree shared by nodes on several machines. As root, without
# systemd:
#
#   shared_tree_lab.sh up glusterfs|glusterfs-defaults|moosefs DIR OWNER_PID
#   shared_tree_lab.sh down DIR
#
# up makes four network namespaces of names unique to this run: a bridge in one
# of its own, and a server and machines a and b joined to it by veth pairs
# (nothing is added to the root namespace's network); starts the file system's
# servers in the server's namespace with every state, run and log file under
# DIR (a GlusterFS volume of this run's own name, with the caching that hides
# other machines' changes turned off; or a MooseFS master and chunk server);
# and mounts it through FUSE in a's and b's namespaces at DIR/a and DIR/b. It
# prints "machine NAME NETNS MOUNT" for each machine, and exits with 77 and one
# line saying what is missing where the machine cannot make them (no FUSE, no
# network namespaces, not root, the packages not installed).
#
# down undoes all of it, whatever state up left: mounts first (a FUSE mount
# whose daemon is gone first, or it hangs), then every process left in the
# namespaces, then the namespaces, then DIR. up starts a watcher that runs down
# by itself once OWNER_PID has ended, so a test that is killed still leaves
# nothing behind.
set -uo pipefail

server_ip=10.77.0.1
declare -A machine_ip=([a]=10.77.0.2 [b]=10.77.0.3)

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "shared_tree_lab: $*" >&2; exit 1; }

netns_of() { cat "$1/netns-$2" 2>/dev/null; }

down() {
    local dir=$1
    [ -d "$dir" ] || return 0
    for m in a b; do
        local mnt="$dir/$m"
        if mountpoint -q "$mnt" 2>/dev/null || grep -q " $mnt fuse" /proc/mounts; then
            umount "$mnt" 2>/dev/null || umount -l "$mnt" 2>/dev/null
        fi
    done
    local ns
    for role in a b server bridge; do
        ns=$(netns_of "$dir" "$role")
        [ -n "$ns" ] && [ -e "/run/netns/$ns" ] || continue
        local pids
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill $pids 2>/dev/null
    done
    # The servers write their state as they stop; a few seconds, then killed.
    for _ in $(seq 50); do
        local left=""
        for role in a b server bridge; do
            ns=$(netns_of "$dir" "$role")
            [ -n "$ns" ] && [ -e "/run/netns/$ns" ] && left+=$(ip netns pids "$ns" 2>/dev/null)
        done
        [ -z "$left" ] && break
        sleep 0.1
    done
    for role in a b server bridge; do
        ns=$(netns_of "$dir" "$role")
        [ -n "$ns" ] && [ -e "/run/netns/$ns" ] || continue
        local pids
        pids=$(ip netns pids "$ns" 2>/dev/null)
        [ -n "$pids" ] && kill -9 $pids 2>/dev/null
        ip netns del "$ns" 2>/dev/null
    done
    # Nothing may still be mounted under DIR before it goes.
    if grep -q " $dir/" /proc/mounts; then fail "$dir still has mounts; left in place"; fi
    # The one log glusterd puts outside DIR: the brick's, named after its path.
    local brick="$dir/gluster/brick"
    rm -f "/var/log/glusterfs/bricks/$(echo "${brick#/}" | tr / -).log"
    rm -rf --one-file-system "$dir"
    # The test's own temporary directory around DIR, when the test died before it could remove it.
    case $(basename "$(dirname "$dir")") in tw-netfs-*) rmdir "$(dirname "$dir")" 2>/dev/null ;; esac
    return 0
}

network() {
    local dir=$1 prefix=$2
    for role in bridge server a b; do
        ip netns add "$prefix-$role" || return 1
        echo "$prefix-$role" > "$dir/netns-$role"
    done
    ip -n "$prefix-bridge" link add br0 type bridge || return 1
    ip -n "$prefix-bridge" link set br0 up
    local role ip
    for role in server a b; do
        if [ $role = server ]; then ip=$server_ip; else ip=${machine_ip[$role]}; fi
        ip -n "$prefix-$role" link set lo up
        ip -n "$prefix-$role" link add eth0 type veth peer name "port-$role" netns "$prefix-bridge" || return 1
        ip -n "$prefix-bridge" link set "port-$role" master br0
        ip -n "$prefix-bridge" link set "port-$role" up
        ip -n "$prefix-$role" addr add "$ip/24" dev eth0
        ip -n "$prefix-$role" link set eth0 up
    done
}

in_ns() { local ns=$1; shift; nsenter --net="/run/netns/$ns" "$@"; }
# A server or FUSE client, which stays: none of this script's output is its,
# or whoever reads the script's output to its end would wait for it.
daemon_in_ns() { local ns=$1 log=$2; shift 2; in_ns "$ns" "$@" < /dev/null >> "$log" 2>&1; }

# Waits (at most ten seconds) for a mount to be up.
wait_mounted() {
    for _ in $(seq 100); do
        grep -q " $1 fuse" /proc/mounts && return 0
        sleep 0.1
    done
    return 1
}

glusterfs_up() {
    local dir=$1 prefix=$2 defaults=${3:-}
    local server; server=$(netns_of "$dir" server)
    local g="$dir/gluster"
    mkdir -p "$g/state" "$g/run" "$g/log" "$g/brick"
    # glusterd's own settings, every directory of its under DIR.
    cat > "$g/glusterd.vol" <<EOF
volume management
    type mgmt/glusterd
    option working-directory $g/state
    option run-directory $g/run
    option glusterd-sockfile $g/run/glusterd.socket
    option transport-type socket
    option transport.socket.bind-address $server_ip
    option transport.socket.listen-port 24007
    option ping-timeout 0
    option event-threads 1
end-volume
EOF
    daemon_in_ns "$server" "$g/log/daemons.log" glusterd -f "$g/glusterd.vol" -p "$g/run/glusterd.pid" -l "$g/log/glusterd.log" || return 1
    local cli=(in_ns "$server" gluster --mode=script --glusterd-sock="$g/run/glusterd.socket" --log-file="$g/log/cli.log")
    local volume="tw${prefix//-/}"
    echo "$volume" > "$dir/volume"
    local ok=""
    for _ in $(seq 100); do
        "${cli[@]}" volume create "$volume" "$server_ip:$g/brick" force >/dev/null 2>&1 && { ok=1; break; }
        sleep 0.1
    done
    [ -n "$ok" ] || return 1
    # Without these another machine sees a change late, and a write under a
    # lock can still tear another machine's record.
    # (glusterfs-defaults leaves them on, for the tests of what they break.)
    local timeouts=(--entry-timeout=0 --attribute-timeout=0 --negative-timeout=0)
    if [ -z "$defaults" ]; then
        for option in write-behind stat-prefetch quick-read io-cache open-behind read-ahead readdir-ahead; do
            "${cli[@]}" volume set "$volume" "performance.$option" off >/dev/null || return 1
        done
    else
        timeouts=()
    fi
    "${cli[@]}" volume start "$volume" >/dev/null || return 1
    for m in a b; do
        mkdir -p "$dir/$m"
        daemon_in_ns "$(netns_of "$dir" $m)" "$g/log/daemons.log" glusterfs --volfile-server=$server_ip --volfile-id="$volume" "${timeouts[@]}" \
            -l "$g/log/mount-$m.log" -p "$g/run/mount-$m.pid" "$dir/$m" || return 1
    done
}

moosefs_up() {
    local dir=$1
    local server; server=$(netns_of "$dir" server)
    local f="$dir/moosefs"
    mkdir -p "$f/master" "$f/chunkserver" "$f/chunks"
    printf 'MFSM NEW' > "$f/master/metadata.mfs"
    cat > "$f/mfsmaster.cfg" <<EOF
WORKING_USER = root
WORKING_GROUP = root
DATA_PATH = $f/master
EXPORTS_FILENAME = $f/mfsexports.cfg
TOPOLOGY_FILENAME = $f/mfstopology.cfg
MATOML_LISTEN_HOST = $server_ip
MATOCS_LISTEN_HOST = $server_ip
MATOCL_LISTEN_HOST = $server_ip
# A client that is gone (its machine crashed, its link cut) keeps its session,
# and with it its locks, this long (a day by default): a node it claimed stays
# claimed until then.
SESSION_SUSTAIN_TIME = 10
EOF
    echo "* / rw,alldirs,maproot=0" > "$f/mfsexports.cfg"
    : > "$f/mfstopology.cfg"
    cat > "$f/mfschunkserver.cfg" <<EOF
WORKING_USER = root
WORKING_GROUP = root
DATA_PATH = $f/chunkserver
HDD_CONF_FILENAME = $f/mfshdd.cfg
MASTER_HOST = $server_ip
CSSERV_LISTEN_HOST = $server_ip
EOF
    echo "$f/chunks" > "$f/mfshdd.cfg"
    daemon_in_ns "$server" "$f/master.log" mfsmaster -c "$f/mfsmaster.cfg" start || return 1
    daemon_in_ns "$server" "$f/chunkserver.log" mfschunkserver -c "$f/mfschunkserver.cfg" start || return 1
    for m in a b; do
        mkdir -p "$dir/$m"
        # Attributes and directory entries not cached: a size or a name another
        # machine changed is seen at the next look, not a second later.
        daemon_in_ns "$(netns_of "$dir" $m)" "$f/mount-$m.log" mfsmount -H $server_ip \
            -o mfsattrcacheto=0 -o mfsdirentrycacheto=0 -o mfsnegentrycacheto=0 -o mfscachemode=DIRECT "$dir/$m" || return 1
    done
}

up() {
    local kind=$1 dir=$2 owner=$3
    [ "$(id -u)" -eq 0 ] || skip "not root: network namespaces and FUSE mounts need root"
    [ -c /dev/fuse ] && exec 3<>/dev/fuse 2>/dev/null || skip "no FUSE: /dev/fuse is missing or cannot be opened"
    exec 3>&-
    command -v ip > /dev/null && command -v nsenter > /dev/null || skip "no ip or nsenter (iproute2, util-linux)"
    case $kind in
        glusterfs|glusterfs-defaults) command -v glusterd > /dev/null && command -v glusterfs > /dev/null ||
                       skip "GlusterFS is not installed (glusterfs-server, glusterfs-client)" ;;
        moosefs) command -v mfsmaster > /dev/null && command -v mfsmount > /dev/null ||
                     skip "MooseFS is not installed (moosefs-master, moosefs-chunkserver, moosefs-client)" ;;
        *) fail "unknown file system $kind" ;;
    esac
    mkdir "$dir" || fail "cannot make $dir"
    local prefix="twfs$owner$RANDOM"
    # A machine that cannot make them: nothing is left, and the test skips.
    if ! ip netns add "$prefix-probe" 2>/dev/null; then
        rm -rf "$dir"
        skip "no network namespaces: ip netns add fails here"
    fi
    ip netns del "$prefix-probe"
    # From here on the run's leftovers go whatever becomes of the owner.
    setsid bash -c "tail --pid=$owner -f /dev/null; exec '$(realpath "$0")' teardown '$dir'" > /dev/null 2>&1 < /dev/null &
    echo $! > "$dir/watcher"
    network "$dir" "$prefix" || { down "$dir"; fail "the network namespaces could not be made"; }
    local start=${kind}_up
    [ "$kind" = glusterfs-defaults ] && start="glusterfs_up"
    $start "$dir" "$prefix" ${kind#glusterfs} || { tail -n 20 "$dir"/*/*.log >&2 2>/dev/null; down "$dir"; fail "$kind did not start"; }
    for m in a b; do
        wait_mounted "$dir/$m" || { down "$dir"; fail "$kind was not mounted on machine $m"; }
        echo "machine $m /run/netns/$(netns_of "$dir" $m) $dir/$m"
    done
    echo "server /run/netns/$(netns_of "$dir" server)"
}

case ${1:-} in
    up) [ $# -eq 4 ] || fail "usage: $0 up glusterfs|moosefs DIR OWNER_PID"; up "$2" "$3" "$4" ;;
    down) [ $# -eq 2 ] || fail "usage: $0 down DIR"
          if [ -f "$2/watcher" ]; then kill -- "-$(cat "$2/watcher")" 2>/dev/null; fi
          down "$2" ;;
    teardown) down "$2" ;;   # the watcher's own
    *) fail "usage: $0 up glusterfs|moosefs DIR OWNER_PID | down DIR" ;;
esac
