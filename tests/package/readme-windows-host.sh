#!/usr/bin/env bash
# Tries the README's Windows host sample as a new integrator would: compiles
# it with the mingw toolchain against the packaged header, puts it beside the
# DLL of the unpacked zip and runs it under Wine. The sample must tell a
# finished account from one that is not by the account's outcome record
# (mailmigrate.json) of that very call, for:
#   alice   mail.003 that is no Jet database (under Wine no mail.003 opens,
#           since Wine has no Jet provider: it stays, and the record says why)
#   bob     no mail.003: finished
#   nobody  no account folder: no record, not finished
#   ..\alice, the empty name: refused by the library, no record, not finished
#           (a stale record where the refused name points does not count)
#
#   readme-windows-host.sh README ZIP WORKDIR VERSION CC WINE_RUN WINEPREFIX
set -euo pipefail
readme=$1 zip=$2 work=$3 version=$4 cc=$5 wine_run=$6 prefix=$7
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
(cd "$work" && unzip -q "$zip")
top="$work/mailmigrate-$version-win32"
sed -n '/<!-- windows-host-sample -->/,/^```$/p' "$readme" | sed '1,2d;$d' > "$work/host.c"
[ -s "$work/host.c" ] || fail "no Windows host sample in $readme"
"$cc" -std=c11 -Wall -Wextra -Werror -I "$top/include" -o "$top/host.exe" "$work/host.c"

# Runs the sample for account $1; sets `shown` (its one line) and `status`.
run_host() {
  status=0
  shown=$("$wine_run" --prefix "$prefix" "$top/host.exe" "$1" | tr -d '\r') || status=$?
}
# The value of member $2 in the record $1 (a string's text, or a literal).
record_member() {
  sed -n 's/.*"'"$2"'":\("\([^"]*\)"\|\([a-z0-9.-]*\)\).*/\2\3/p' "$1"
}

mail="$top/mail"
mkdir -p "$mail/alice" "$mail/bob"
printf 'not a database that Wine can open' > "$mail/alice/mail.003"
# A finished record from long ago: the call must replace it, not be told by it.
printf '{"format":1,"account":"alice","started":"2020-01-01T00:00:00Z","finished":true,"reason":"none"}' \
  > "$mail/alice/mailmigrate.json"
run_host alice
record="$mail/alice/mailmigrate.json"
[ "$(record_member "$record" finished)" = false ] || fail "alice's record: $(cat "$record")"
reason=$(record_member "$record" reason)
case "$reason" in
  legacy-not-jet | legacy-unopenable) ;;
  *) fail "alice's record gives the reason '$reason': $(cat "$record")" ;;
esac
[ "$(record_member "$record" retryable)" = false ] || fail "alice's record: $(cat "$record")"
[ "$shown" = "alice: 0 messages written, not finished ($reason), a person must act first" ] ||
  fail "alice: printed '$shown'"
[ "$status" = 4 ] || fail "alice: exit status $status"
[ -f "$mail/alice/mail.003" ] || fail "alice's mail.003 went though nothing was read"
[ -f "$mail/alice/mail.004" ] || fail "alice has no new store"

run_host bob
[ "$shown" = "bob: 0 messages written, finished" ] || fail "bob: printed '$shown'"
[ "$status" = 0 ] || fail "bob: exit status $status"
[ "$(record_member "$mail/bob/mailmigrate.json" finished)" = true ] ||
  fail "bob's record: $(cat "$mail/bob/mailmigrate.json" 2>&1)"

# Where the refused name ..\alice points, a finished record that is older than the call.
mkdir -p "$top/alice"
cp "$mail/bob/mailmigrate.json" "$top/alice/mailmigrate.json"
touch -d '2020-01-01 00:00:00' "$top/alice/mailmigrate.json"
sed -i 's/"started":"[^"]*"/"started":"2020-01-01T00:00:00Z"/' "$top/alice/mailmigrate.json"
for account in nobody '..\alice' ''; do
  run_host "$account"
  [ "$shown" = "$account: 0 messages written, not finished: no outcome record of this call" ] ||
    fail "'$account': printed '$shown'"
  [ "$status" = 4 ] || fail "'$account': exit status $status"
done
[ ! -e "$mail/nobody" ] || fail "a folder was made for the missing account"
[ ! -e "$mail/mailmigrate.json" ] || fail "the empty name left a record in mail/"
echo "PASS: the README's Windows host sample builds and tells finished accounts by their records"
