#!/bin/bash
# A private single-node Slurm cluster in one folder: munge, slurmctld and
# slurmd with their keys, configuration, state, sockets and logs in it, on
# free ports. Source this file, then:
#
#   start_cluster FOLDER   starts it; SLURM_CONF and MUNGE_SOCKET point at it
#   stop_cluster           cancels every job and ends the daemons
#
# The caller stops it however the shell ends, beside its own clean-up:
#   trap 'stop_cluster' EXIT; trap 'exit 1' INT TERM HUP
#
# Needs root: slurmd runs jobs as their users and munged must own its key.

# Two different TCP ports nobody listens on, on one line.
free_ports() {
  python3 -c '
import socket
a, b = socket.socket(), socket.socket()
a.bind(("127.0.0.1", 0)); b.bind(("127.0.0.1", 0))
print(a.getsockname()[1], b.getsockname()[1])'
}

# Ends the process whose pid is in the file, if it is still the daemon named.
end_daemon() {
  local pidfile=$1 name=$2 pid state
  [ -f "$pidfile" ] || return 0
  pid=$(cat "$pidfile" 2>/dev/null) || return 0
  [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 0
  # A stale file may name some other process by now: only our daemon is ended.
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$name" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) || return 0
    # Reparented daemons may linger as zombies, which kill -0 would take for alive.
    [ -z "$state" ] || [ "$state" = Z ] && return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

stop_cluster() {
  [ -n "${CLUSTER_DIR:-}" ] || return 0
  if [ -f "$CLUSTER_DIR/slurm.conf" ]; then
    scancel --quiet --user="$(id -un)" 2>/dev/null || true
    # Jobs end before the daemon that runs them.
    for _ in $(seq 50); do
      [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
      sleep 0.1
    done
  fi
  end_daemon "$CLUSTER_DIR/slurmd.pid" slurmd
  end_daemon "$CLUSTER_DIR/slurmctld.pid" slurmctld
  end_daemon "$CLUSTER_DIR/munged.pid" munged
  [ -z "${MUNGE_SOCKET_DIR:-}" ] || rm -rf "$MUNGE_SOCKET_DIR"
  CLUSTER_DIR= MUNGE_SOCKET_DIR=
}

start_cluster() {
  CLUSTER_DIR=$1
  local host cpus ports
  host=$(hostname -s)
  cpus=$(nproc)
  read -r -a ports < <(free_ports)
  mkdir -p "$CLUSTER_DIR"/{state,spool,munge}
  # munged refuses a socket in a folder not everyone can reach, and a socket's
  # path is short: the socket gets a folder of its own under /tmp.
  MUNGE_SOCKET_DIR=$(mktemp -d /tmp/hollow-munge.XXXXXX)
  chmod 755 "$MUNGE_SOCKET_DIR"
  mungekey -c -k "$CLUSTER_DIR/munge/munge.key" >/dev/null
  chmod 400 "$CLUSTER_DIR/munge/munge.key"
  export MUNGE_SOCKET=$MUNGE_SOCKET_DIR/munge.socket
  munged --socket="$MUNGE_SOCKET" --key-file="$CLUSTER_DIR/munge/munge.key" \
    --pid-file="$CLUSTER_DIR/munged.pid" --log-file="$CLUSTER_DIR/munged.log" \
    --seed-file="$CLUSTER_DIR/munge/munge.seed" || return 1
  : >"$CLUSTER_DIR/plugstack.conf"
  cat >"$CLUSTER_DIR/slurm.conf" <<CONF
ClusterName=hollow-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=${ports[0]}
SlurmdPort=${ports[1]}
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$MUNGE_SOCKET
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$CLUSTER_DIR/state
SlurmdSpoolDir=$CLUSTER_DIR/spool
SlurmctldPidFile=$CLUSTER_DIR/slurmctld.pid
SlurmdPidFile=$CLUSTER_DIR/slurmd.pid
SlurmctldLogFile=$CLUSTER_DIR/slurmctld.log
SlurmdLogFile=$CLUSTER_DIR/slurmd.log
PlugStackConfig=$CLUSTER_DIR/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerParameters=batch_sched_delay=0
DependencyParameters=kill_invalid_depend
ReturnToService=2
MailProg=/bin/true
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=main Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
  export SLURM_CONF=$CLUSTER_DIR/slurm.conf
  slurmctld -f "$SLURM_CONF" || return 1
  slurmd -f "$SLURM_CONF" || return 1
  local state
  for _ in $(seq 200); do
    state=$(sinfo -h -N -o %t 2>/dev/null | head -n1)
    [ "$state" = idle ] && return 0
    sleep 0.1
  done
  echo "the private Slurm cluster did not come up (node state '$state'); see $CLUSTER_DIR/*.log" >&2
  return 1
}
