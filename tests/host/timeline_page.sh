#!/bin/sh
# The timeline page of a run of several tasks, opened in headless chromium:
# the page loads nothing from elsewhere, its script draws a bar for every
# call that the JSON trace of the same run has (by module and name), and a
# call chosen by its address shows its arguments, result and reply (which
# copy of the example gets the answers varies).
# timeline_page.sh SOURCE_DIR HOST SCRIPT TASK... (chromium missing: 77)
source_dir=$1 host=$2 script=$3
shift 3
command -v chromium >/dev/null 2>&1 || { echo "chromium is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { "$source_dir/tools/wine-run" "$host" --script "$script" "$@" 2>/dev/null; }
browse() { "$source_dir/tools/headless-chromium" --dump-dom "file://$work/page.html$1"; }
fail() { echo "timeline_page.sh: $*"; exit 1; }

run --format=html -o "$work/page.html" "$@"
run --json -o "$work/trace.jsonl" "$@"
if grep -Eiq '(src|href|action)=|url\(|@import' "$work/page.html"; then
  fail "the page refers to something outside it"
fi

browse "" >"$work/dom.html"
# What the page says it drew: a line per bar, "SEQ MODULE NAME".
sed -n '/<div id="drawn"/,/<\/div>/p' "$work/dom.html" |
  sed -e 's/^<div id="drawn"[^>]*>//' -e 's/<\/div>.*//' >"$work/drawn"
[ -s "$work/drawn" ] || fail "the page drew nothing: $(head -c 2000 "$work/dom.html")"
cut -d' ' -f2- "$work/drawn" | sort >"$work/drawn.calls"
sed -n 's/^{"event":"\(kcall\|interrupt\|service\)","thread":[0-9]*,"module":"\([^"]*\)",\("call":[0-9-]*,\)\{0,1\}"name":"\([^"]*\)".*/\2 \4/p' \
  "$work/trace.jsonl" | sort >"$work/trace.calls"
[ -s "$work/trace.calls" ] || fail "the JSON trace has no call"
diff -u "$work/trace.calls" "$work/drawn.calls" || fail "the calls drawn (+) differ from the trace's (-)"

# A call chosen by its address (#seq=N) shows what its JSON line holds.
seq=$(sed -n 's/^\([0-9]*\) [^ ]* kcall_7$/\1/p' "$work/drawn" | head -n 1)
[ -n "$seq" ] || fail "no kcall_7 drawn"
browse "#seq=$seq" >"$work/chosen.html"
details=$(sed -n '/<div id="details"/,/<\/div>/p' "$work/chosen.html")
for shown in kcall_7 '"args": {' '"x1": 100' '"result": 0' '"reply": {' '"r1": '; do
  case $details in
  *"$shown"*) ;;
  *) fail "the chosen call's details lack $shown: $details" ;;
  esac
done
echo "timeline_page.sh: $(wc -l <"$work/drawn.calls") calls drawn"
