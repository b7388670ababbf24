#!/usr/bin/env bash
# mailmigrate-run.exe stopped as a console program is stopped: SIGINT reaches
# a Wine program as Ctrl-C does on Windows. The run starts no further account,
# still prints its summary and exits with a status that tells a rerun is due;
# the next run takes every account again and ends as usual. Then SIGKILL in
# the middle: the next run starts and ends all the same.
#
#   interrupt-under-wine.sh HOST.exe TEMPLATE WORKDIR WINE_RUN WINEPREFIX
set -euo pipefail
host=$1 template=$2 work=$3 wine_run=$4 prefix=$5
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
root="$work/root-$$"  # unique: the program's process is found by it
mkdir -p "$root/mail"
cp "$template" "$root/mail/mail.004"
# Many accounts, each ended at once (no Jet provider under Wine): the run lasts
# long enough to be stopped in the middle.
for i in $(seq -w 1 3000); do
  mkdir -p "$root/mail/a$i"
  printf 'not a database' > "$root/mail/a$i/mail.003"
done
windows_root="Z:$(echo "$root" | tr / '\\')"

# Starts the program in the background; its output goes to $1.
start() {
  "$wine_run" --prefix "$prefix" --locale C.UTF-8 "$host" --root "$windows_root" --all > "$1" 2> "$1.err" &
  runner=$!
  for _ in $(seq 600); do
    [ -s "$1" ] && return 0
    sleep 0.05
  done
  fail "no line within 30 s"
}
# The Unix process of the Windows program, found by its unique root.
program_pid() { pgrep -f "mailmigrate-run[.]exe --root .*root-$$" | head -1; }

"$wine_run" --prefix "$prefix" --init
start "$work/first.txt"
pid=$(program_pid) || fail "the program's process is not found"
kill -INT "$pid"
status=0
wait "$runner" || status=$?
tr -d '\r' < "$work/first.txt" > "$work/first"
summary=$(tail -1 "$work/first")
case "$summary" in
  "3000 accounts: "*" not run)"*) ;;
  *) fail "no summary with accounts not run after SIGINT: '$summary'" ;;
esac
[ "$(wc -l < "$work/first")" = 3001 ] || fail "not one line per account and a summary"
grep -q "  not-run  rerun  " "$work/first" || fail "no account reported not-run"
# Every account that ran needs a person (none is a Jet database), the rest a rerun.
[ "$status" = 4 ] || fail "status $status after SIGINT"

status=0
"$wine_run" --prefix "$prefix" --locale C.UTF-8 "$host" --root "$windows_root" --all \
  > "$work/second.txt" 2>&1 || status=$?
tr -d '\r' < "$work/second.txt" > "$work/second"
[ "$status" = 4 ] || fail "status $status on the rerun"
grep -q "not-run" "$work/second" && fail "the rerun left accounts not run"
tail -1 "$work/second" | grep -q "^3000 accounts: 0 finished, 0 to rerun, 3000 need a person" ||
  fail "rerun summary: $(tail -1 "$work/second")"

start "$work/third.txt"
pid=$(program_pid) || fail "the program's process is not found"
kill -KILL "$pid"
wait "$runner" || true
status=0
"$wine_run" --prefix "$prefix" --locale C.UTF-8 "$host" --root "$windows_root" --all \
  > "$work/fourth.txt" 2>&1 || status=$?
[ "$status" = 4 ] || fail "status $status on the run after a kill: $(tail -2 "$work/fourth.txt")"
tail -1 "$work/fourth.txt" | tr -d '\r' | grep -q "^3000 accounts: " || fail "no summary after a kill"
echo "PASS: SIGINT stops the run with its summary, and the runs after SIGINT and SIGKILL end"
