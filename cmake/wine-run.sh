#!/usr/bin/env bash
# Runs a 32-bit Windows program under Wine, headless, in a Wine prefix of its
# own (created on first use; never the home folder's).
#
#   wine-run.sh --prefix DIR [--locale NAME] PROGRAM.exe [ARGS...]
#   wine-run.sh --prefix DIR --init          (only create the prefix)
#   wine-run.sh --prefix DIR --shutdown      (end the prefix's Wine processes)
#
# --locale sets LC_ALL for the program, which fixes Wine's ANSI code page:
# en_US.UTF-8 (the default) gives 1252, ru_RU.UTF-8 1251, ja_JP.UTF-8 932,
# zh_CN.UTF-8 936, ko_KR.UTF-8 949, zh_TW.UTF-8 950 (.ci/install makes them).
# Each Wine process takes it from its own locale: a wineserver of the prefix
# that runs already, started under another locale, does not change it.
# The program's exit code is passed on.
set -euo pipefail

prefix=""
locale_name="en_US.UTF-8"
init_only=0
shutdown=0
while [ $# -gt 0 ]; do
  case "$1" in
    --prefix) prefix="$2"; shift 2 ;;
    --locale) locale_name="$2"; shift 2 ;;
    --init) init_only=1; shift ;;
    --shutdown) shutdown=1; shift ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ -z "$prefix" ]; then
  echo "wine-run.sh: --prefix DIR is required" >&2
  exit 2
fi
if [ "$init_only" = 0 ] && [ "$shutdown" = 0 ] && [ $# -eq 0 ]; then
  echo "wine-run.sh: no program given" >&2
  exit 2
fi

if [ "$shutdown" = 1 ]; then
  if [ -d "$prefix" ]; then
    WINEPREFIX="$(cd "$prefix" && pwd)" wineserver --kill >/dev/null 2>&1 || true
  fi
  exit 0
fi

mkdir -p "$prefix"
export WINEPREFIX
WINEPREFIX="$(cd "$prefix" && pwd)"
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

# One process creates the prefix; the others wait for it.
(
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    LC_ALL="$locale_name" wineboot --init >/dev/null 2>&1
    wineserver --wait
  fi
) 9>"$WINEPREFIX.lock"

if [ "$init_only" = 1 ]; then
  exit 0
fi
exec env LC_ALL="$locale_name" wine "$@"
