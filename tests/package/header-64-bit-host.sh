#!/usr/bin/env bash
# A 64-bit Windows host that includes the public header is told at compile
# time that the DLL is 32-bit and what to do instead; one that defines
# MAILMIGRATE_HELPER_PROCESS gets the declarations and compiles.
#
#   header-64-bit-host.sh INCLUDE_DIR WORKDIR CC64 CXX64
set -euo pipefail
include=$1 work=$2 cc=$3 cxx=$4
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
cat > "$work/host.c" <<'C'
#include <mailmigrate.h>
mailmigrate_convert_fn migrate = convert;
C
cp "$work/host.c" "$work/host.cpp"

for compiler in "$cc:$work/host.c" "$cxx:$work/host.cpp"; do
  program=${compiler%%:*} source=${compiler#*:}
  status=0
  "$program" -Wall -Wextra -Werror -I "$include" -c -o "$work/host.o" "$source" \
    2>"$work/errors.txt" || status=$?
  [ "$status" != 0 ] || fail "$program compiled a 64-bit host against the 32-bit DLL's header"
  grep -q '#error "mailmigrate.dll is 32-bit: a 64-bit host runs mailmigrate-run.exe' \
    "$work/errors.txt" || fail "$program: $(cat "$work/errors.txt")"
  grep -q 'MAILMIGRATE_HELPER_PROCESS' "$work/errors.txt" ||
    fail "$program: the message does not name MAILMIGRATE_HELPER_PROCESS"
  "$program" -Wall -Wextra -Werror -DMAILMIGRATE_HELPER_PROCESS -I "$include" -c \
    -o "$work/host.o" "$source" || fail "$program with MAILMIGRATE_HELPER_PROCESS"
done
echo "PASS: a 64-bit host is refused at compile time unless it asks for the declarations only"
