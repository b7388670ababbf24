#!/usr/bin/env bash
# Tries the README's Windows host sample as a new integrator would: compiles
# it with the mingw toolchain against the packaged header, puts it beside the
# DLL of the unpacked zip and runs it under Wine for an account that cannot
# finish there (Wine has no Jet provider: mail.003 stays) and for one whose
# mail.003 is gone.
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

mkdir -p "$top/mail/alice" "$top/mail/bob"
printf 'not a database that Wine can open' > "$top/mail/alice/mail.003"
status=0
shown=$("$wine_run" --prefix "$prefix" "$top/host.exe" alice | tr -d '\r') || status=$?
[ "$shown" = "alice: 0 messages written, not finished, call convert again later" ] ||
  fail "alice: printed '$shown'"
[ "$status" = 3 ] || fail "alice: exit status $status"
[ -f "$top/mail/alice/mail.004" ] || fail "alice has no new store"

shown=$("$wine_run" --prefix "$prefix" "$top/host.exe" bob | tr -d '\r')
[ "$shown" = "bob: 0 messages written, finished" ] || fail "bob: printed '$shown'"
echo "PASS: the README's Windows host sample builds and runs against the packaged DLL"
