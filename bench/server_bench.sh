#!/usr/bin/env bash
# The server benchmarks on a private PostgreSQL cluster over its Unix socket:
#   bench/server_bench.sh build/bench/orna_bench
# starts the cluster (tests/data/server/cluster.sh), makes an empty database for
# the program's role, runs the server measurements and stops the cluster.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bench=$(realpath "$1")
state=$(mktemp -u /tmp/orna-bench-cluster.XXXXXX)
# Durable commits, and a character classification the trigram indexes read
# Cyrillic letters by, as a server's default locale has.
ORNA_CLUSTER_FSYNC=on ORNA_CLUSTER_CTYPE=C.UTF-8 "$root/tests/data/server/cluster.sh" start "$state"
trap '"$root/tests/data/server/cluster.sh" stop "$state"' EXIT
socket=$(cat "$state")
psql -q -h "$socket" -p 5432 -U orna_admin -d postgres \
    -c "CREATE DATABASE orna_bench OWNER orna ENCODING 'UTF8'"
ORNA_BENCH_SERVER="host=$socket port=5432 user=orna dbname=orna_bench" "$bench" server
