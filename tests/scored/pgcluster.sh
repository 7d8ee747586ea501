#!/usr/bin/env bash
# A throwaway PostgreSQL cluster for the score server's tests and benchmark.
#   pgcluster.sh start STATE   initdb into a new temporary folder, start the
#                              server on a free port of 127.0.0.1 with its
#                              socket in that folder, and write STATE:
#                                dir=<folder>
#                                url=postgresql://brassy@127.0.0.1:<port>/postgres
#                              Without PostgreSQL installed, STATE says so and
#                              the tests that need it skip.
#   pgcluster.sh stop STATE    stop that server and remove the folder.
# PostgreSQL refuses to run as root, so as root the cluster belongs to the
# unprivileged user "nobody". PGCLUSTER_DURABLE=1 keeps fsync on (for the
# benchmark); the tests run without it.
set -euo pipefail

action=${1:-}
state=${2:-}
if [ -z "$action" ] || [ -z "$state" ]; then
  echo "usage: $0 start|stop STATE" >&2
  exit 2
fi

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u nobody -- "$@"
  else
    "$@"
  fi
}

stop_cluster() {
  [ -f "$state" ] || return 0
  local dir
  dir=$(sed -n 's/^dir=//p' "$state")
  if [ -n "$dir" ] && [ -d "$dir/data" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  if [ -n "$dir" ]; then
    rm -rf "$dir"
  fi
  rm -f "$state"
}

bindir=""
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
  if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
    bindir=$candidate
    break
  fi
done
if [ -z "$bindir" ] && command -v initdb >/dev/null && command -v pg_ctl >/dev/null; then
  bindir=$(dirname "$(command -v initdb)")
fi

case "$action" in
stop)
  stop_cluster
  ;;
start)
  # A cluster left behind by an interrupted run goes first.
  if [ -n "$bindir" ]; then stop_cluster; else rm -f "$state"; fi
  if [ -z "$bindir" ]; then
    echo "none=PostgreSQL is not installed (scripts/setup installs it)" >"$state"
    echo "pgcluster: PostgreSQL is not installed; its tests will skip"
    exit 0
  fi
  dir=$(mktemp -d "${TMPDIR:-/tmp}/brassy-pg.XXXXXX")
  chmod 755 "$dir"
  if [ "$(id -u)" -eq 0 ]; then chown nobody "$dir"; fi
  echo "dir=$dir" >"$state"
  as_owner "$bindir/initdb" -D "$dir/data" -U brassy --auth=trust -E UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    exit 1
  }
  durable="-c fsync=off -c synchronous_commit=off -c full_page_writes=off"
  if [ "${PGCLUSTER_DURABLE:-0}" = 1 ]; then durable=""; fi
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$((20000 + RANDOM % 40000))
    # Something already answers there: try another.
    if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue; fi
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
      -o "-c listen_addresses=127.0.0.1 -p $port -c unix_socket_directories=$dir -c max_connections=200 $durable" \
      start >/dev/null; then
      echo "url=postgresql://brassy@127.0.0.1:$port/postgres" >>"$state"
      echo "pgcluster: PostgreSQL on 127.0.0.1:$port, folder $dir"
      exit 0
    fi
  done
  cat "$dir/server.log" >&2 || true
  exit 1
  ;;
*)
  echo "usage: $0 start|stop STATE" >&2
  exit 2
  ;;
esac
