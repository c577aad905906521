#!/bin/sh
# The JSON traces of real runs checked against the kit's schema of their
# lines: trace_schema.sh SOURCE_DIR BIN_DIR OUT_DIR VERSION. Runs the host
# (and the tracing proxy) into OUT_DIR for the events the endings' traces
# (BIN_DIR/endings/*.jsonl, one for each way a run ends, which the host's
# endings test writes) do not show: leaks, bad
# frees, unreadable, cut and raw arguments, the team's names, an unused
# answer, a call too many, the proxy's own trace, records lost in discard
# mode, a call shown started and then resumed; then validates every line.
set -u
source_dir=$1 bin=$2 out=$3 version=$4
set --
for trace in "$bin"/endings/*.jsonl; do
  set -- "$@" "$trace"
done
rm -rf "$out"
mkdir -p "$out"
tasks="$bin/tasks"
run() { # NAME HOST-ARGUMENT...: the run's JSON trace as OUT_DIR/NAME.jsonl
  name=$1
  shift
  "$source_dir/tools/wine-run" "$bin/qelhost.exe" --json -o "$out/$name.jsonl" "$@" \
    >"$out/$name.out" 2>&1
}
run leak --summary --export _QELMivoLeakMain@0 "$tasks/services.dll"
run double_free --export _QELMivoDoubleFreeMain@0 "$tasks/services.dll"
run foreign_free --strict --export _QELMivoForeignFreeMain@0 "$tasks/services.dll"
run bad_strings --export _QELMivoBadStringsMain@0 "$tasks/probes.dll"
run edge_strings --string-limit 8 --export _QELMivoEdgeStringsMain@0 "$tasks/probes.dll"
run bad_block --export _QELMivoBadBlockMain@0 "$tasks/probes.dll"
run names --names "$source_dir/tests/trace/names/mytask.names" \
  --script "$source_dir/examples/mytask/mytask.script" "$tasks/libqelmytask.dll"
printf 'answer 2 0 @20 1 2 3\nanswer 9 0\n' >"$out/unused.script"
run unused --strict --script "$out/unused.script" "$tasks/libqelmytask.dll"
printf 'expect kcall_2 -> 0 @20 1 2 3\n' >"$out/too_many.script"
run too_many --script "$out/too_many.script" "$tasks/mytask_a.dll" "$tasks/mytask_b.dll"
# The proxy's own trace, beside the host's, with its message of a filter
# it cannot use.
QEL_TRACE="$out/proxy.jsonl" QEL_TRACE_FORMAT=json QEL_TRACE_FILTER=kcall_999 \
  run through_proxy --kernel "$bin/kernels/traced/libqelorkid.dll" \
  --script "$source_dir/examples/mytask/mytask.script" "$tasks/libqelmytask.dll"
# Programs of their own through the proxy: many threads into the smallest
# ring, discarding what finds no room; a call the real library holds past
# the reader's wait of a second.
proxy_run() { # NAME PROGRAM ARGUMENT...: the proxy's JSON trace as OUT_DIR/NAME.jsonl
  name=$1
  shift
  QEL_TRACE="$out/$name.jsonl" QEL_TRACE_FORMAT=json "$source_dir/tools/wine-run" "$@" \
    >"$out/$name.out" 2>&1
}
wider="$bin/kernels/wider_traced/libqelorkid.dll"
QEL_TRACE_MODE=discard QEL_TRACE_RECORDS=1 \
  proxy_run lost "$bin/many_calls.exe" run "$wider" 8 2000 exit
proxy_run resumed "$bin/stop_in_call.exe" "$wider" late
for trace in "$out"/*.jsonl; do
  case "$trace" in
  "$out/proxy.jsonl" | "$out/lost.jsonl" | "$out/resumed.jsonl") ;;
  *) set -- "$@" "$trace" ;;
  esac
done
# Debian's python3 and its python3-jsonschema.
/usr/bin/python3 "$source_dir/tests/trace/validate_trace.py" "$source_dir/schema/trace.schema.json" \
  "$version" "open:$out/proxy.jsonl" \
  "open:$out/lost.jsonl" "open:$out/resumed.jsonl" "$@"
