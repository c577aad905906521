#!/bin/sh
# Runs one of the project's commands, from the source folder, as
#   tool_case.sh [MODE] COMMAND ARGUMENTS...
# and prints its output and then its exit status. MODE sets up what the
# command meets:
#   without-wine      no Wine on the path
#   failing-wineboot  a Wine whose wineboot fails
#   echo-wine         a Wine that prints the settings it was started with
#   failed-configure  tools/build in a scratch tree whose project fails to
#                     configure, and then again once the project is mended
#                     (no COMMAND)
#   on-terminal       a terminal (a pty, by bsdutils' script) as the
#                     command's output and error: its CRs dropped, each ESC
#                     byte shown as <ESC>
cd "$(dirname "$0")/../.."
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
path=$PATH
fake_tool() { # name, body
  printf '#!/bin/sh\n%s\n' "$2" >"$fake/$1"
  chmod +x "$fake/$1"
}
case "$1" in
without-wine)
  for tool in dirname basename; do ln -s "$(command -v $tool)" "$fake/$tool"; done
  path=$fake
  shift
  ;;
failing-wineboot)
  fake_tool wine "exit 0"
  fake_tool wineserver "exit 0"
  fake_tool wineboot 'echo "wine: could not load kernel32.dll, status c0000135"; exit 1'
  path=$fake:$PATH
  export QEL_WINEPREFIX="$fake/prefix"
  shift
  ;;
echo-wine)
  fake_tool wine 'echo "WINEPREFIX=$WINEPREFIX WINEDEBUG=$WINEDEBUG WINEDLLOVERRIDES=$WINEDLLOVERRIDES: $*"'
  path=$fake:$PATH
  shift
  ;;
failed-configure)
  # The build commands and a preset of the same name, on a project of one file.
  tree=$fake/tree
  mkdir -p "$tree/tools"
  cp tools/build tools/preset "$tree/tools/"
  printf '#!/bin/sh\nexit 0\n' >"$tree/tools/install-deps"
  chmod +x "$tree/tools/install-deps"
  printf '{"version": 6, "configurePresets": [{"name": "mingw", "generator": "Ninja", "binaryDir": "${sourceDir}/build"}]}\n' \
    >"$tree/CMakePresets.json"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(scratch NONE)\nmessage(FATAL_ERROR "not yet")\n' \
    >"$tree/CMakeLists.txt"
  status=0
  "$tree/tools/build" 2>&1 || status=$?
  echo "status $status"
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(scratch NONE)\nadd_custom_target(done ALL)\n' \
    >"$tree/CMakeLists.txt"
  set -- "$tree/tools/build"
  ;;
on-terminal)
  shift
  status=0
  script -qec "$*" /dev/null </dev/null | tr -d '\r' | sed 's/\x1b/<ESC>/g' || status=$?
  echo "status $status"
  exit 0
  ;;
esac
status=0
PATH=$path "$@" 2>&1 || status=$?
echo "status $status"
