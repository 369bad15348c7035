#!/usr/bin/env bash
# Random kills of a working desk: a desk program (build/tests/orna_desk_child)
# issues and returns books and stores batches on one data folder and is killed
# with SIGKILL, half the time at a random moment, half just before a random
# file change (every other one of those a power cut: the fault VFS first
# undoes what no sync made durable). After each kill every file must pass PRAGMA integrity_check, a
# book must carry a loan number exactly when that loan is open, no loan number
# may be given twice, and every loan and return the desk announced must be
# stored.
#   bench/crash_run.sh [KILLS] [CHILD]     (defaults: 200, build/tests/orna_desk_child)
# Prints "crash run: kills K, killed mid-run M, faults F (target 0)"; exits
# non-zero on a fault. Needs the sqlite3 command-line shell. Uses a folder
# under $TMPDIR (put it on a disk, not tmpfs, to exercise real syncs).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
kills=${1:-200}
child=$(realpath "${2:-$root/build/tests/orna_desk_child}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dat="$work/dat"
announced="$work/announced"
: >"$announced"

"$child" "$work" 0 1 0 >/dev/null 2>&1 # the program makes its tables
rows=""
for n in $(seq 1 5); do rows+="INSERT INTO DPEOPL(NUMBERP,NAMEP) VALUES($n,'Читатель $n');"; done
sqlite3 "$dat/DPEOPL.db" "$rows"
rows=""
for n in $(seq 1 10); do rows+="INSERT INTO DBOOK(NUMBERB,NAMEB,NUMBERG) VALUES($n,'Книга $n',0);"; done
sqlite3 "$dat/DBOOK.db" "$rows"

query() {
    sqlite3 "$dat/ORNA.main" "ATTACH '$dat/DBOOK.db' AS DBOOK; ATTACH '$dat/DGIVE.db' AS DGIVE;
        ATTACH '$dat/DLIST.db' AS DLIST; $1"
}

faults=0
midrun=0
fault() {
    echo "kill $1: $2" >&2
    faults=$((faults + 1))
}

for kill in $(seq 1 "$kills"); do
    out="$work/out"
    if ((kill % 2)); then
        "$child" "$work" 40 "$kill" 0 >"$out" 2>/dev/null &
        pid=$!
        sleep "0.$(printf '%03d' $((RANDOM % 400 + 20)))"
        kill -9 "$pid" 2>/dev/null && midrun=$((midrun + 1)) || true
        wait "$pid" 2>/dev/null || true
    else
        at=$((RANDOM % 600 + 1))
        ((kill % 4)) || at=$((-at)) # every fourth run: a power cut there
        "$child" "$work" 40 "$kill" "$at" >"$out" 2>/dev/null &
        wait $! 2>/dev/null || midrun=$((midrun + 1))
    fi
    grep -E '^[IRB] ' "$out" >>"$announced" || true
    for table in DBOOK DGIVE DPEOPL DLIST DARXB DPRZ DKPRZB CLASB; do
        result=$(sqlite3 "$dat/$table.db" "PRAGMA integrity_check")
        [ "$result" = ok ] || fault "$kill" "$table: $result"
    done
    bad=$(query "SELECT
        (SELECT count(*) FROM DBOOK B WHERE B.NUMBERG<>0 AND NOT EXISTS (SELECT 1 FROM DGIVE G
            WHERE G.NUMBERG=B.NUMBERG AND G.NUMBERB=B.NUMBERB AND G.STATUS=1)) +
        (SELECT count(*) FROM DGIVE G WHERE G.STATUS=1 AND NOT EXISTS (SELECT 1 FROM DBOOK B
            WHERE B.NUMBERB=G.NUMBERB AND B.NUMBERG=G.NUMBERG)) +
        (SELECT count(*) - count(DISTINCT NUMBERG) FROM DGIVE)")
    [ "$bad" = 0 ] || fault "$kill" "loan invariant broken in $bad rows"
    checks=""
    batch=0
    while read -r kind a b; do
        case $kind in
        I) checks+="SELECT 'loan $a' WHERE (SELECT count(*) FROM DGIVE WHERE NUMBERG=$a AND NUMBERB=$b)<>1;" ;;
        R) checks+="SELECT 'return $a' WHERE (SELECT STATUS FROM DGIVE WHERE NUMBERG=$a)<>0;" ;;
        B) batch=$((batch + a)) ;;
        esac
    done <"$announced"
    checks+="SELECT 'batch rows' WHERE (SELECT count(*) FROM DLIST)<$batch;"
    missing=$(query "$checks")
    [ -z "$missing" ] || fault "$kill" "announced but not stored: $(echo $missing)"
done

loans=$(query "SELECT count(*) FROM DGIVE")
echo "crash run: kills $kills, killed mid-run $midrun, loans $loans, announced $(wc -l <"$announced"), faults $faults (target 0)"
[ "$faults" = 0 ]
