#!/bin/sh
# One step of the sweep tests, on the project in inject/ built from the
# installed kit: inject_step.sh STEP, with KIT, WORK and TOOLCHAIN in the
# environment. Each sweep prints its table, the host's last note and its
# exit status, to be matched by the test.
set -e
project="$(dirname "$0")/inject"
build="$WORK/inject"
host() { "$KIT/share/qelbind/tools/wine-run" "$KIT/bin/qelhost.exe" "$@"; }

# The sweep of the words after the step, its status said.
sweep() {
  status=0
  host --inject-each "$@" 2>"$build/notes" || status=$?
  tail -n 1 "$build/notes"
  echo "status $status"
}

case "$1" in
configure)
  rm -rf "$build"
  cmake -S "$project" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$KIT/share/qelbind/cmake/$TOOLCHAIN" >/dev/null
  cmake --build "$build" >/dev/null
  ;;
leaky)
  sweep --script "$project/pump.script" "$build/libqelpump.dll"
  ;;
fixed)
  sweep -1 476 --script "$project/pump.script" "$build/fixed/libqelpump.dll"
  ;;
checked)
  sweep --script "$project/pump.check" "$build/fixed/libqelpump.dll"
  ;;
json)
  sweep 0x80000001 --json --script "$project/pump.script" "$build/libqelpump.dll"
  ;;
hang)
  printf 'answer 2 0 @20 1 2 3\n' >"$build/hang.script"
  sweep --timeout 10 --script "$build/hang.script" "$build/libqelhang.dll"
  ;;
two)
  # The pump and the task that hangs at once: the rows by module and place,
  # without their run numbers, since the two tasks' calls interleave as
  # they will.
  sweep --timeout 5 --script "$project/pump.script" "$build/libqelpump.dll" "$build/libqelhang.dll" >"$build/two"
  sed -n 's/^[1-9][0-9]*  *//p' "$build/two" | LC_ALL=C sort
  tail -n 2 "$build/two"
  ;;
ctest)
  ctest --test-dir "$build" --output-on-failure || echo "ctest failed"
  ;;
*)
  echo "inject_step.sh: unknown step $1" >&2; exit 2
  ;;
esac
