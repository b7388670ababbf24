#!/usr/bin/env bash
# Sets up this machine, builds, and migrates the built-in demo account: a legacy store of 1,000 generated
# messages under a fresh demo folder. Prints what it did; run it again to see a rerun write nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
bash .ci/install
cmake -S . -B build-demo -DCMAKE_BUILD_TYPE=Release -DMAILMIGRATE_BUILD_TESTS=OFF >/dev/null
cmake --build build-demo -j "$(nproc)" >/dev/null

bin=build-demo/bin
demo=${DEMO_DIR:-$top/build-demo/demo}
rm -rf "$demo"
mkdir -p "$demo/mail/demo"
cp build-demo/lib/mail/mail.004 "$demo/mail/mail.004"
build-demo/tools/mkstore/mkstore "$demo/mail/demo/mail.003" --messages 1000 --seed 1

echo "legacy store: $demo/mail/demo/mail.003 ($(stat -c %s "$demo/mail/demo/mail.003") bytes)"
echo -n "first run wrote:  "; "$bin/mailmigrate-run" --root "$demo" demo
echo -n "second run wrote: "; "$bin/mailmigrate-run" --root "$demo" demo
echo "new store: $demo/mail/demo/mail.004 holds" \
  "$(sqlite3 "$demo/mail/demo/mail.004" 'SELECT count(*) FROM t_emails') messages;" \
  "mail.003 $( [ -e "$demo/mail/demo/mail.003" ] && echo 'still there' || echo 'deleted')"
