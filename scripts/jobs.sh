# Sourced by the build and test scripts: how many jobs to run at once.
#
#   tw_jobs build|test   prints the number of parallel jobs: one a core, but no
#                        more than the memory available now holds (a compile
#                        peaks near 500 MiB, a link or an ASan compile higher,
#                        so a build job is given 1 GiB; a test job 512 MiB).
#                        TW_JOBS=N overrides it.
#   tw_jobs_for CORES AVAILABLE_KIB PER_JOB_KIB   the rule itself.
#
# A loaded machine has cores to spare long before it has memory to spare; a
# build that runs one job a core there is killed for lack of memory.

tw_jobs_for() {
  local cores=$1 available=$2 per_job=$3
  local by_memory=$((available / per_job))
  local jobs=$((cores < by_memory ? cores : by_memory))
  echo $((jobs > 0 ? jobs : 1))
}

# Memory available now, in KiB: the kernel's estimate, and a cgroup's limit
# less its use when the build runs in one that sets a limit.
tw_available_kib() {
  local available
  available=$(awk '/^MemAvailable:/ { print $2 }' /proc/meminfo 2>/dev/null)
  [ -n "$available" ] || available=$((1024 * 1024))
  local limit used
  if [ -r /sys/fs/cgroup/memory.max ] && [ -r /sys/fs/cgroup/memory.current ]; then
    limit=$(cat /sys/fs/cgroup/memory.max)
    used=$(cat /sys/fs/cgroup/memory.current)
    if [ "$limit" != max ]; then
      local room=$(((limit - used) / 1024))
      [ "$room" -lt "$available" ] && available=$room
    fi
  fi
  echo "$available"
}

tw_jobs() {
  local kind=$1
  if [ -n "${TW_JOBS:-}" ]; then
    case "$TW_JOBS" in
      *[!0-9]* | 0*) echo "$kind: TW_JOBS must be a whole number of jobs from 1 up, not '$TW_JOBS'" >&2; return 2 ;;
    esac
    echo "$TW_JOBS"
    return
  fi
  local per_job_kib
  case "$kind" in
    build) per_job_kib=$((1024 * 1024)) ;;
    *) per_job_kib=$((512 * 1024)) ;;
  esac
  local cores available jobs
  cores=$(nproc)
  available=$(tw_available_kib)
  jobs=$(tw_jobs_for "$cores" "$available" "$per_job_kib")
  echo "$kind: $jobs parallel jobs ($cores cores, $((available / 1024)) MiB available, $((per_job_kib / 1024)) MiB a job; TW_JOBS=N to choose)" >&2
  echo "$jobs"
}
