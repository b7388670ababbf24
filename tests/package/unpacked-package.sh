#!/usr/bin/env bash
# Unpacks one release package into an empty folder, checks that it holds
# everything it must, and migrates an account from there with the packaged
# program, library and read-only template.
#
#   unpacked-package.sh tgz|deb ARCHIVE WORKDIR VERSION MKSTORE
#   unpacked-package.sh zip ARCHIVE WORKDIR VERSION WINE_RUN WINEPREFIX [OBJDUMP]
#
# Linux packages migrate a generated legacy store of 20 messages completely.
# The zip runs under Wine, which has no Jet provider: the legacy store cannot
# be opened there, so the account gets its writable new store, nothing is
# written and mail.003 stays, and jetdump.exe fails to open it.
set -euo pipefail
kind=$1 archive=$2 work=$3 version=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
case "$kind" in
  tgz) tar -xzf "$archive" -C "$work"; top="$work/mailmigrate-$version-linux" ;;
  deb) dpkg-deb -x "$archive" "$work"; top="$work/opt/mailmigrate" ;;
  zip) (cd "$work" && unzip -q "$archive"); top="$work/mailmigrate-$version-win32" ;;
  *) fail "unknown package kind $kind" ;;
esac
[ -d "$top" ] || fail "no folder $top in $archive"

if [ "$kind" = zip ]; then
  files=(mailmigrate.dll mail/mail.004 include/mailmigrate.h mailmigrate-run.exe jetdump.exe
         README.md LICENSE THIRD-PARTY-NOTICES)
  library_folder="$top"
  docs="$top"
else
  files=(lib/libmailmigrate.so."$version" lib/mail/mail.004 include/mailmigrate.h
         bin/mailmigrate-run bin/jetdump share/doc/mailmigrate/README.md
         share/doc/mailmigrate/LICENSE share/doc/mailmigrate/THIRD-PARTY-NOTICES
         lib/cmake/mailmigrate/mailmigrateConfig.cmake lib/pkgconfig/mailmigrate.pc)
  library_folder="$top/lib"
  docs="$top/share/doc/mailmigrate"
fi
for file in "${files[@]}"; do
  [ -f "$top/$file" ] || fail "$archive has no $file"
done

# The licence and the notices of what each package carries.
grep -qx 'Copyright (c) 2026 the mailmigrate authors' "$docs/LICENSE" || fail "LICENSE: no copyright line"
grep -q '^MIT License$' "$docs/LICENSE" || fail "LICENSE is not the MIT licence"
notices="$docs/THIRD-PARTY-NOTICES"
for text in 'SQLite' 'GCC RUNTIME LIBRARY EXCEPTION' 'Zope Public License' 'winpthreads' \
            'Lucent Technologies'; do
  grep -q "$text" "$notices" || fail "THIRD-PARTY-NOTICES does not name $text"
done
case "$kind" in
  deb)
    # Debian's places: the machine-readable copyright and the changelog, and
    # real metadata in the control file.
    doc="$work/usr/share/doc/mailmigrate"
    [ -f "$doc/copyright" ] || fail "$archive has no /usr/share/doc/mailmigrate/copyright"
    head -n 1 "$doc/copyright" |
      grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
      fail "copyright is not in the machine-readable format"
    grep -qx 'License: Expat' "$doc/copyright" || fail "copyright names no Expat licence"
    gzip -dc "$doc/changelog.gz" | head -n 1 | grep -q "^mailmigrate ($version) " ||
      fail "changelog.gz does not open with version $version"
    control=$(dpkg-deb -f "$archive")
    maintainer=$(dpkg-deb -f "$archive" Maintainer)
    [ "$maintainer" = "mailmigrate maintainers <mailmigrate@users.noreply.invalid>" ] ||
      fail "Maintainer: $maintainer"
    [ "$(dpkg-deb -f "$archive" Section)" = mail ] || fail "Section: $(dpkg-deb -f "$archive" Section)"
    ! grep -qi '^Homepage:' <<<"$control" || fail "a Homepage field, though there is none"
    dpkg-deb -f "$archive" Description | sed -n 2p | grep -q 'convert(account)' ||
      fail "no long description: $(dpkg-deb -f "$archive" Description)"
    dpkg-deb -f "$archive" Depends | grep -q 'libsqlite3-0' || fail "Depends: no libsqlite3-0"
    ;;
  tgz)
    [ ! -e "$work/usr" ] || fail "$archive holds files outside its folder"
    ;;
esac

# The tools report the package's version.
if [ "$kind" = zip ]; then
  wine_run=$5 prefix=$6
  host=("$wine_run" --prefix "$prefix" "$top/mailmigrate-run.exe")
  shown=$("${host[@]}" --version | tr -d '\r')
  jetdump=("$wine_run" --prefix "$prefix" "$top/jetdump.exe")
  [ "$("${jetdump[@]}" --version | tr -d '\r')" = "jetdump $version" ] || fail "jetdump.exe --version"
else
  mkstore=$5
  host=("$top/bin/mailmigrate-run")
  shown=$("${host[@]}" --version)
  [ "$("$top/bin/jetdump" --version)" = "jetdump $version" ] || fail "jetdump --version"
fi
[ "$shown" = "mailmigrate-run $version" ] || fail "mailmigrate-run --version printed '$shown'"

# Installers and archives may leave the template read-only.
template="$library_folder/mail/mail.004"
chmod a-w "$template"
account="$library_folder/mail/alice"
mkdir -p "$account"
if [ "$kind" = zip ]; then
  printf 'not a database that Wine can open' > "$account/mail.003"
  # Not finished: status 3 or 4, and the account's line says so.
  status=0
  shown=$("${host[@]}" alice | tr -d '\r') || status=$?
  case "$status" in 3|4) ;; *) fail "alice: exit status $status" ;; esac
  case "$shown" in 'alice  0 written  kept  '*) ;; *) fail "alice: printed '$shown'" ;; esac
  [ -f "$account/mail.003" ] || fail "mail.003 went though nothing was read"
  # jetdump.exe reads through the system's ADO, which has no Jet provider here.
  status=0
  dumped=$("${jetdump[@]}" "$account/mail.003" 2>"$work/jetdump.err") || status=$?
  [ "$status" = 1 ] || fail "jetdump.exe exit status $status"
  [ -z "$dumped" ] || fail "jetdump.exe printed '$dumped'"
  grep -q ': cannot open the database: ' "$work/jetdump.err" || fail "jetdump.exe: $(cat "$work/jetdump.err")"
  # A read-only new store that was there already stays read-only.
  mkdir -p "$library_folder/mail/carol"
  printf 'not a database that Wine can open' > "$library_folder/mail/carol/mail.003"
  cp "$template" "$library_folder/mail/carol/mail.004"
  status=0
  shown=$("${host[@]}" carol | tr -d '\r') || status=$?
  case "$shown" in 'carol  0 written  kept  '*) ;; *) fail "carol: printed '$shown' ($status)" ;; esac
  [ "$(stat -c %A "$library_folder/mail/carol/mail.004" | cut -c3)" = - ] ||
    fail "carol's read-only new store was made writable"
  rm -r "$library_folder/mail/carol"
  # Every account of the folder: alice is the only one, and it cannot finish.
  status=0
  summary=$("${host[@]}" --all --jobs 2 --json | tr -d '\r') || status=$?
  case "$status" in 3|4) ;; *) fail "--all exit status $status" ;; esac
  case "$summary" in
    '{"account":"alice","written":0,"finished":false,"mail003_gone":false,"reason":'*'}
{"summary":true,"check":false,"accounts":1,'*'}') ;;
    *) fail "--all --json printed '$summary'" ;;
  esac
else
  "$mkstore" "$account/mail.003" --messages 20 --seed 7 >/dev/null
  rm -f "$account/mail.003.expected.jsonl"
  shown=$("${host[@]}" alice) || true
  case "$shown" in 'alice  20 written  finished  '*) ;; *) fail "alice: printed '$shown'" ;; esac
  [ ! -e "$account/mail.003" ] || fail "mail.003 is still there after a complete migration"
  rows=$(sqlite3 "$account/mail.004" "SELECT count(DISTINCT f_uidl) FROM t_emails")
  [ "$rows" = 20 ] || fail "the new store holds $rows messages"
  # jetdump reads a legacy store through the packaged provider.
  "$mkstore" "$work/plain.003" --messages 3 --no-password >/dev/null
  [ "$("$top/bin/jetdump" "$work/plain.003" t_emails | grep -c '"row":')" = 3 ] || fail "jetdump rows"
fi
# The self-test, from the package as unpacked (its template read-only): it
# finds the library and the template beside the program, and under Wine,
# which has no Jet provider, says so and fails.
status=0
selftest=$("${host[@]}" --self-test | tr -d '\r') || status=$?
verdict=$(tail -n 1 <<<"$selftest")
grep -q '^ok      template ' <<<"$selftest" || fail "--self-test found no template: $selftest"
if [ "$kind" = zip ]; then
  [ "$status" = 4 ] || fail "--self-test exit status $status: $selftest"
  grep -q '^FAILED  Jet provider: no Jet provider is registered: ' <<<"$selftest" ||
    fail "--self-test does not say that no Jet provider is registered: $selftest"
  case "$verdict" in 'verdict: FAILED: '*) ;; *) fail "--self-test verdict '$verdict'" ;; esac
  # The program needs nothing beside it but the system's own DLLs.
  objdump=${7:-}
  if [ -n "$objdump" ]; then
    imports=$("$objdump" -p "$top/mailmigrate-run.exe" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort)
    for dll in $imports; do
      case "$dll" in
        KERNEL32.DLL|MSVCRT.DLL|OLE32.DLL|OLEAUT32.DLL|ADVAPI32.DLL|VERSION.DLL) ;;
        *) fail "mailmigrate-run.exe imports $dll, which Windows does not have" ;;
      esac
    done
  fi
else
  [ "$status" = 0 ] || fail "--self-test exit status $status: $selftest"
  case "$verdict" in 'verdict: passed: '*) ;; *) fail "--self-test verdict '$verdict'" ;; esac
fi

[ -f "$account/mail.004" ] || fail "no new store made from the template"
[ "$(stat -c %A "$account/mail.004" | cut -c3)" = w ] || fail "the account's new store is read-only"
[ "$(stat -c %A "$template" | cut -c3)" = - ] || fail "the template lost its read-only mark"
echo "PASS: $kind package $(basename "$archive")"
