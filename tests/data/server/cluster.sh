#!/usr/bin/env bash
# A private PostgreSQL cluster for the tests: initdb in a temporary folder, the
# server listening only on a Unix socket in that folder.
#   cluster.sh start STATEFILE   start it; STATEFILE receives the socket folder
#   cluster.sh stop STATEFILE    stop it and remove its folder
#   cluster.sh restart STATEFILE fast|immediate   restart it as an administrator would
#   cluster.sh halt STATEFILE    stop it (fast), keeping its folder
#   cluster.sh resume STATEFILE  start it again after halt
# ORNA_CLUSTER_FSYNC=on makes commits durable (the benchmarks), and
# ORNA_CLUSTER_CTYPE names the character classification (C unless set; the
# trigram indexes see Cyrillic letters only under a UTF-8 one).
# The server refuses to run as root: under root it runs as the unprivileged
# user "nobody". The tests log in as orna_admin over the socket (trust), and
# make the program's own role, orna, which is no superuser.
set -euo pipefail

action=$1
state=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$bindir" ] || { echo "PostgreSQL server programs not found" >&2; exit 1; }

as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}

options() {
    echo "-k $1 -c listen_addresses= -p 5432 -c fsync=$(cat "$1/fsync") -c max_connections=60"
}

stop() {
    [ -f "$state" ] || return 0
    local folder
    folder=$(cat "$state")
    if [ -d "$folder/data" ]; then
        as_owner "$bindir/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
    rm -f "$state"
}

case "$action" in
start)
    stop # a cluster left by an interrupted run
    folder=$(mktemp -d /tmp/orna-pg.XXXXXX)
    chmod 755 "$folder"
    [ "$(id -u)" -eq 0 ] && chown nobody "$folder"
    echo "${ORNA_CLUSTER_FSYNC:-off}" >"$folder/fsync"
    as_owner "$bindir/initdb" -D "$folder/data" -U orna_admin --auth=trust -E UTF8 \
        --locale=C --lc-ctype="${ORNA_CLUSTER_CTYPE:-C}" >"$folder/initdb.log" 2>&1 ||
        { cat "$folder/initdb.log" >&2; exit 1; }
    as_owner "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w \
        -o "$(options "$folder")" start >/dev/null || { cat "$folder/server.log" >&2; exit 1; }
    psql="$bindir/psql"
    [ -x "$psql" ] || psql=psql
    "$psql" -q -h "$folder" -p 5432 -U orna_admin -d postgres -v ON_ERROR_STOP=1 \
        -c "CREATE ROLE orna LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE" >/dev/null
    echo "$folder" >"$state"
    ;;
stop)
    stop
    ;;
restart)
    folder=$(cat "$state")
    as_owner "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -m "$3" -w \
        restart >/dev/null
    ;;
halt)
    folder=$(cat "$state")
    as_owner "$bindir/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null
    ;;
resume)
    folder=$(cat "$state")
    as_owner "$bindir/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w \
        -o "$(options "$folder")" start >/dev/null
    ;;
*)
    echo "usage: $0 start|stop|restart|halt|resume STATEFILE [fast|immediate]" >&2
    exit 2
    ;;
esac
