#!/usr/bin/env bash
# Installs the build into an empty prefix and builds the host project of
# consumer/ against it twice over (find_package and pkg-config); each host then
# migrates a generated account through the installed library.
#
#   install-consumer.sh BUILD_DIR WORKDIR MKSTORE
set -euo pipefail
build=$1 work=$2 mkstore=$3
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
PKG_CONFIG_PATH="$prefix/lib/pkgconfig" cmake -S "$here/consumer" -B "$work/consumer" \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/consumer" >/dev/null

accounts="$prefix/lib/mail"
for host in host_c host_cpp; do
  mkdir -p "$accounts/$host"
  "$mkstore" "$accounts/$host/mail.003" --messages 5 --seed 3 >/dev/null
  rm -f "$accounts/$host/mail.003.expected.jsonl"
  written=$("$work/consumer/$host" "$host")
  [ "$written" = 5 ] || fail "$host wrote $written messages, expected 5"
  [ ! -e "$accounts/$host/mail.003" ] || fail "$host left mail.003 behind"
done
echo "PASS: hosts linked through find_package and pkg-config migrate through the installed library"
