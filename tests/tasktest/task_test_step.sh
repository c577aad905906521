#!/bin/sh
# One step of the task tests made by qelbind_add_task_test in a project
# built from the installed kit: task_test_step.sh STEP, with KIT, WORK,
# SOURCE_DIR and TOOLCHAIN (the toolchain file's name in the kit) in the
# environment.
set -e
toolchain="$KIT/share/qelbind/cmake/$TOOLCHAIN"
build="$WORK/tasktest/build"

configure() { # source folder, build folder, more options
  source=$1 folder=$2
  shift 2
  rm -rf "$folder"
  cmake -S "$source" -B "$folder" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_PREFIX_PATH="$KIT" "$@"
}

# The project's tests named by the pattern, and the status ctest gave;
# with the update switch first when the first word is "update".
run() { # [update] pattern, ctest options
  switch=QELBIND_UPDATE_GOLDEN=
  if [ "$1" = update ]; then
    switch=QELBIND_UPDATE_GOLDEN=1
    shift
  fi
  pattern=$1
  shift
  status=0
  output=$(env "$switch" ctest --test-dir "$build" -R "$pattern" "$@" 2>&1) || status=$?
  printf '%s\n' "$output"
}

# Fails the step unless the last run's output holds the text.
says() {
  case "$output" in
  *"$1"*) ;;
  *) echo "task_test_step.sh: expected '$1' in the output above" >&2; exit 1 ;;
  esac
}

case "$1" in
configure)
  # A copy of the project, whose golden traces the update step may rewrite.
  rm -rf "$WORK/tasktest"
  mkdir -p "$WORK/tasktest"
  cp -r "$SOURCE_DIR/tests/tasktest/project" "$WORK/tasktest/src"
  configure "$WORK/tasktest/src" "$build" -DEXAMPLE_DIR="$KIT/share/qelbind/examples/mytask" >/dev/null
  cmake --build "$build"
  ;;
passes)
  # Two tasks at once, several times: their lines interleave as they may.
  run '^(mytask|counter|two_tasks|long_text)$' --output-on-failure --repeat until-fail:3
  test $status -eq 0
  ;;
changed)
  run '^counter_changed$' --output-on-failure
  test $status -ne 0
  ;;
text-changed)
  run '^long_text_changed$' --output-on-failure
  test $status -ne 0
  ;;
fails)
  run '^counter_fails$' --output-on-failure
  test $status -ne 0
  ;;
result)
  # A task's failing result, asserted; and a result other than the one asserted.
  run '^counter_result$' --output-on-failure -L results
  test $status -eq 0
  run '^counter_other_result$' --output-on-failure
  test $status -ne 0
  ;;
timeout)
  run '^spinner$' --output-on-failure
  test $status -ne 0
  ;;
strict)
  run '^counter_strict$' --output-on-failure
  test $status -ne 0
  ;;
fresh-prefix)
  # A prefix never used, its wineserver already running: the kit's
  # fixture sets it up once, and no test waits on Wine's background
  # processes. ctest's own timeouts end a test that would hang.
  prefix="$WORK/tasktest/fresh-prefix"
  rm -rf "$prefix"
  mkdir -p "$prefix"
  WINEPREFIX="$prefix" wineserver -p 60
  status=0
  QEL_WINEPREFIX="$prefix" ctest --test-dir "$build" -R '^(mytask|counter|two_tasks)$' \
    --output-on-failure --timeout 120 || status=$?
  WINEPREFIX="$prefix" wineserver -k || true
  rm -rf "$prefix"
  test $status -eq 0
  ;;
update)
  golden="$build/update.trace"
  rm -f "$golden"
  run '^counter_update$' --output-on-failure
  test $status -ne 0
  says "qelbind: no golden trace $golden: write it from this run with QELBIND_UPDATE_GOLDEN=1 ctest -R '^counter_update$'"
  # Written where there was none: the test says so, and counts as skipped.
  run update '^counter_update$' -V
  test $status -eq 0
  says "qelbind: golden trace rewritten: $golden"
  says "***Skipped"
  run update '^counter_update$' -V
  says "qelbind: golden trace $golden unchanged"
  says "100% tests passed"
  run '^counter_update$' --output-on-failure
  test $status -eq 0
  # An older golden trace, rewritten with the change shown.
  cp "$SOURCE_DIR/tests/tasktest/project/golden/counter.trace" "$golden"
  run update '^counter_update$' -V
  says "-[libqelcounter.dll] kcall_7(id={7, 8, 9}, x1=100, r1=*) = 0 -> r1=42"
  says "+[libqelcounter.dll] kcall_7(id={7, 8, 9}, x1=200, r1=*) = 0 -> r1=42"
  says "qelbind: golden trace rewritten: $golden"
  grep -q 'x1=200' "$golden"
  run '^counter_update$' --output-on-failure
  test $status -eq 0
  ;;
replay)
  # The counter run inside the simulator through the tracing proxy built
  # from the kit (the real library renamed, the proxy in its place), its
  # recording made a script, and the script replayed by the project's tests.
  simulator="$WORK/tasktest/simulator"
  rm -rf "$simulator"
  mkdir -p "$simulator"
  cp "$KIT/bin/kernels/full/libqelorkid.dll" "$simulator/libqelorkid-real.dll"
  cp "$WORK/trace/libqelorkid.dll" "$simulator/"
  recording="$WORK/tasktest/counter.jsonl"
  QEL_TRACE="$recording" QEL_TRACE_FORMAT=json "$KIT/share/qelbind/tools/wine-run" \
    "$KIT/bin/qelhost.exe" --script "$WORK/tasktest/src/counter.script" \
    --kernel "$simulator/libqelorkid.dll" "$build/libqelcounter.dll" >/dev/null
  "$KIT/share/qelbind/tools/wine-run" "$KIT/bin/qelhost.exe" --to-script "$recording" \
    >"$WORK/tasktest/counter-replay.script"
  cat "$WORK/tasktest/counter-replay.script"
  cmake "$build" -DREPLAY_SCRIPT="$WORK/tasktest/counter-replay.script" >/dev/null
  run '^counter_replay$' --output-on-failure
  test $status -eq 0
  run '^counter_changed_replay$' --output-on-failure
  test $status -ne 0
  ;;
bad-call)
  if configure "$SOURCE_DIR/tests/tasktest/badcall" "$WORK/badcall-$2" -DCALL="$3"; then
    echo "configured"
  else
    echo "not configured"
  fi
  rm -rf "$WORK/badcall-$2"
  ;;
*)
  echo "task_test_step.sh: unknown step $1" >&2; exit 2
  ;;
esac
