#!/bin/sh
# A JSON trace larger than the 256 MiB once refused (288 MB: 70,000 lines
# of a 4,000-byte text) made a script by --to-script, read as a stream:
# one line made 70,000 times.
# long_trace.sh SOURCE_DIR HOST
source_dir=$1 host=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
text=$(printf '%4000s' | tr ' ' a)
yes "{\"event\":\"service\",\"thread\":7,\"module\":\"a.dll\",\"name\":\"internal_OutputDebugString\",\"args\":{\"text\":\"$text\"},\"result\":0}" |
  head -n 70000 >"$work/trace.jsonl"
"$source_dir/tools/wine-run" "$host" --to-script "$work/trace.jsonl" >"$work/script" 2>"$work/err" ||
  { echo "long_trace.sh: --to-script failed: $(cat "$work/err")"; exit 1; }
last=$(tail -n 1 "$work/script")
[ "$last" = "expect internal_OutputDebugString text=\"$text\" -> 0 times 70000" ] ||
  { echo "long_trace.sh: the script ends: $(echo "$last" | cut -c1-200)"; exit 1; }
echo "long_trace.sh: $(wc -c <"$work/trace.jsonl") bytes of trace, one line of script"
