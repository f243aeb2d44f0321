#!/bin/bash
# A private Slurm cluster on this machine: a controller and NODES compute
# nodes (n1, n2, ...), each daemon with its own hostname and address inside
# network namespaces made for it, joined by a bridge in a namespace of its
# own. No address exists outside those namespaces. munge, the configuration,
# state, pid files and logs all live in one folder, the sockets (munge's and
# each node's spool, where slurmstepd makes a socket a job) in short folders
# of their own under /tmp, since a socket's path holds at most 108 bytes and
# a build tree's can be longer. Source this file,
# then:
#
#   start_cluster FOLDER [NODES [CPUS]]
#                       starts it (4 nodes of 1 CPU unless NODES, CPUS); sets
#                       SLURM_CONF and MUNGE_SOCKET and puts the folder's
#                       bin/ first on PATH, whose sbatch, squeue, scontrol,
#                       scancel, sinfo and sacct talk to the controller
#   kill_node NAME      kills every process of the node, as a power cut would
#   cluster_report      squeue, scontrol show job, sinfo -R and the daemons'
#                       log tails, on stderr: what a stuck case needs
#   stop_cluster        cancels every job, ends every process of the cluster
#                       and removes its namespaces
#
# The caller stops it however the shell ends, beside its own clean-up:
#   trap 'stop_cluster' EXIT; trap 'exit 1' INT TERM HUP
#
# Every node offers one CPU (or CPUS) and the configuration is taken as the truth
# whatever the machine has (config_overrides), so the cluster behaves the same
# on 2 cores as on 64. JobRequeue=0, as many sites set it: a job is rerun after
# its node dies only if it asked for that itself (--requeue). A node is
# declared dead CLUSTER_SLURMD_TIMEOUT seconds (default 10) after its slurmd
# stops answering, each message waiting up to CLUSTER_MESSAGE_TIMEOUT (default
# 5), so a killed node's batch tasks are requeued about 20 s after the kill;
# the defaults leave a loaded 2-core machine's daemons time to answer.
#
# Needs root: slurmd runs jobs as their users, munged must own its key, and
# the namespaces need CAP_SYS_ADMIN.

CLUSTER_SUBNET=10.77.0
CLUSTER_CLIENTS=(sbatch squeue scontrol scancel sinfo sacct)

# Runs a command inside the named member's network namespace (ctl, n1, ...).
in_member() {
  local member=$1
  shift
  nsenter --net="/run/netns/$CLUSTER_PREFIX-$member" -- "$@"
}

# The processes in the member's namespace, one pid a line.
member_pids() { ip netns pids "$CLUSTER_PREFIX-$1" 2>/dev/null; }

# Kills every process of the member and waits (up to 5 s) until none is left.
end_member() {
  local member=$1 pids
  for _ in $(seq 50); do
    pids=$(member_pids "$member")
    [ -z "$pids" ] && return 0
    # shellcheck disable=SC2086
    kill -9 $pids 2>/dev/null
    sleep 0.1
  done
  echo "slurm_cluster: processes of $member outlived kill -9: $pids" >&2
}

kill_node() { end_member "$1"; }

cluster_report() {
  [ -n "${CLUSTER_DIR:-}" ] || return 0
  {
    echo "=== squeue"
    timeout 10 squeue -a 2>&1
    echo "=== scontrol show job"
    timeout 10 scontrol show job 2>&1
    echo "=== sinfo -R"
    timeout 10 sinfo -R 2>&1
    timeout 10 sinfo -N -l 2>&1
    local log
    for log in "$CLUSTER_DIR"/log/*.log; do
      echo "=== tail $log"
      tail -n 40 "$log"
    done
  } >&2
}

stop_cluster() {
  [ -n "${CLUSTER_DIR:-}" ] || return 0
  local member
  if [ -n "$(member_pids ctl)" ]; then
    timeout 10 scancel --quiet --user="$(id -un)" 2>/dev/null
    # Jobs end before the daemons that run them (a killed slurmd leaves its
    # job steps running).
    for _ in $(seq 50); do
      [ -z "$(timeout 5 squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  for member in "${CLUSTER_MEMBERS[@]}"; do
    end_member "$member"
    ip netns delete "$CLUSTER_PREFIX-$member" 2>/dev/null
  done
  ip netns delete "$CLUSTER_PREFIX-br" 2>/dev/null
  if [ -f "$CLUSTER_DIR/munged.pid" ]; then
    local pid
    pid=$(cat "$CLUSTER_DIR/munged.pid")
    # A stale file may name some other process by now: only our daemon is ended.
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = munged ] && kill "$pid" 2>/dev/null
  fi
  [ -z "${MUNGE_SOCKET_DIR:-}" ] || rm -rf "$MUNGE_SOCKET_DIR"
  [ -z "${CLUSTER_SPOOL_DIR:-}" ] || rm -rf "$CLUSTER_SPOOL_DIR"
  [ -z "${CLUSTER_OLD_PATH:-}" ] || PATH=$CLUSTER_OLD_PATH
  CLUSTER_DIR='' MUNGE_SOCKET_DIR='' CLUSTER_SPOOL_DIR='' CLUSTER_OLD_PATH=''
}

# Makes the member's namespace, its end of the bridge and its address.
add_member() {
  local member=$1 address=$2 ns=$CLUSTER_PREFIX-$1
  ip netns add "$ns" &&
    ip -n "$CLUSTER_PREFIX-br" link add "v-$member" type veth peer name eth0 netns "$ns" &&
    ip -n "$CLUSTER_PREFIX-br" link set "v-$member" master br0 up &&
    ip -n "$ns" addr add "$address/24" dev eth0 &&
    ip -n "$ns" link set eth0 up &&
    ip -n "$ns" link set lo up
}

# Starts a daemon in the member's namespace under the member's hostname and
# waits (up to 10 s) for its pid file, since the starter returns first.
start_daemon() {
  local member=$1 pidfile=$2
  shift 2
  in_member "$member" unshare --uts -- sh -c 'hostname "$0" && exec "$@"' "$member" "$@" || return 1
  for _ in $(seq 100); do
    [ -s "$pidfile" ] && return 0
    sleep 0.1
  done
  echo "slurm_cluster: $* wrote no pid file" >&2
  return 1
}

start_cluster() {
  CLUSTER_DIR=$1
  local nodes=${2:-4} cpus=${3:-1} member client i
  CLUSTER_PREFIX=hollow-$(basename "$(mktemp -u XXXXXX)")
  CLUSTER_MEMBERS=(ctl)
  for ((i = 1; i <= nodes; i++)); do CLUSTER_MEMBERS+=("n$i"); done
  mkdir -p "$CLUSTER_DIR"/{state,run,log,munge,bin}
  # slurmstepd makes a socket for each job in its node's spool:
  # /tmp/hollow-spool.XXXXXX/n4/n4_123.4294967291 stays well inside 108 bytes.
  CLUSTER_SPOOL_DIR=$(mktemp -d /tmp/hollow-spool.XXXXXX)
  for ((i = 1; i <= nodes; i++)); do mkdir "$CLUSTER_SPOOL_DIR/n$i"; done

  ip netns add "$CLUSTER_PREFIX-br" || {
    echo "slurm_cluster: cannot make network namespaces here (ip netns add failed)" >&2
    return 1
  }
  ip -n "$CLUSTER_PREFIX-br" link add br0 type bridge && ip -n "$CLUSTER_PREFIX-br" link set br0 up || return 1
  add_member ctl "$CLUSTER_SUBNET.1" || return 1
  for ((i = 1; i <= nodes; i++)); do add_member "n$i" "$CLUSTER_SUBNET.$((10 + i))" || return 1; done

  # munged stays outside the namespaces: its socket is a file every one of
  # them reaches. It refuses a socket in a folder not everyone can enter, and a
  # socket's path is short, so the socket gets a folder of its own under /tmp.
  MUNGE_SOCKET_DIR=$(mktemp -d /tmp/hollow-munge.XXXXXX)
  chmod 755 "$MUNGE_SOCKET_DIR"
  mungekey -c -k "$CLUSTER_DIR/munge/munge.key" >/dev/null || return 1
  chmod 400 "$CLUSTER_DIR/munge/munge.key"
  export MUNGE_SOCKET=$MUNGE_SOCKET_DIR/munge.socket
  munged --socket="$MUNGE_SOCKET" --key-file="$CLUSTER_DIR/munge/munge.key" \
    --pid-file="$CLUSTER_DIR/munged.pid" --log-file="$CLUSTER_DIR/log/munged.log" \
    --seed-file="$CLUSTER_DIR/munge/munge.seed" || return 1

  : >"$CLUSTER_DIR/plugstack.conf"
  {
    cat <<CONF
ClusterName=hollow-test
SlurmctldHost=ctl($CLUSTER_SUBNET.1)
SlurmctldPort=6817
SlurmdPort=6818
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$MUNGE_SOCKET,cred_expire=5
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$CLUSTER_DIR/state
SlurmdSpoolDir=$CLUSTER_SPOOL_DIR/%n
SlurmctldPidFile=$CLUSTER_DIR/run/slurmctld.pid
SlurmdPidFile=$CLUSTER_DIR/run/slurmd-%n.pid
SlurmctldLogFile=$CLUSTER_DIR/log/slurmctld.log
SlurmdLogFile=$CLUSTER_DIR/log/slurmd-%n.log
PlugStackConfig=$CLUSTER_DIR/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SlurmdParameters=config_overrides
SchedulerParameters=batch_sched_delay=0,sched_interval=2,bf_interval=1
DependencyParameters=kill_invalid_depend
JobRequeue=0
SlurmdTimeout=${CLUSTER_SLURMD_TIMEOUT:-10}
MessageTimeout=${CLUSTER_MESSAGE_TIMEOUT:-5}
ReturnToService=2
MailProg=/bin/true
CONF
    for ((i = 1; i <= nodes; i++)); do echo "NodeName=n$i NodeAddr=$CLUSTER_SUBNET.$((10 + i)) CPUs=$cpus State=UNKNOWN"; done
    echo "PartitionName=main Nodes=n[1-$nodes] Default=YES MaxTime=INFINITE State=UP"
  } >"$CLUSTER_DIR/slurm.conf"
  export SLURM_CONF=$CLUSTER_DIR/slurm.conf

  # The clients reach the controller from its namespace; a job on a node
  # finds them on its PATH too.
  for client in "${CLUSTER_CLIENTS[@]}"; do
    printf '#!/bin/sh\nexec nsenter --net=/run/netns/%s-ctl -- %s "$@"\n' "$CLUSTER_PREFIX" "$(command -v "$client")" \
      >"$CLUSTER_DIR/bin/$client"
    chmod 755 "$CLUSTER_DIR/bin/$client"
  done
  CLUSTER_OLD_PATH=$PATH
  PATH=$CLUSTER_DIR/bin:$PATH

  start_daemon ctl "$CLUSTER_DIR/run/slurmctld.pid" slurmctld -f "$SLURM_CONF" || return 1
  for ((i = 1; i <= nodes; i++)); do
    start_daemon "n$i" "$CLUSTER_DIR/run/slurmd-n$i.pid" slurmd -f "$SLURM_CONF" -N "n$i" || return 1
  done
  local idle
  for _ in $(seq 300); do
    idle=$(sinfo -h -N -t idle -o %N 2>/dev/null | sort -u | wc -l)
    [ "$idle" = "$nodes" ] && return 0
    sleep 0.1
  done
  echo "slurm_cluster: $idle of $nodes nodes came up idle within 30 s" >&2
  cluster_report
  return 1
}
