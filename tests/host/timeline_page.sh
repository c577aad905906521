#!/bin/sh
# The timeline page of a run, opened in headless chromium: the page loads
# nothing from elsewhere, its script draws a bar for every call that the
# JSON trace of the same run has (by module and name), no text of a task's
# becomes markup, and the first CALL, chosen by the page's address, shows
# each of SHOWN ("|" between them) among its details.
# timeline_page.sh SOURCE_DIR HOST CALL SHOWN HOST_ARGS... (chromium missing: 77)
source_dir=$1 host=$2 call=$3 shown=$4
shift 4
command -v chromium >/dev/null 2>&1 || { echo "chromium is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
run() { "$source_dir/tools/wine-run" "$host" "$@" 2>/dev/null; }
browse() { "$source_dir/tools/headless-chromium" --dump-dom "file://$work/page.html$1"; }
fail() { echo "timeline_page.sh: $*"; exit 1; }

run --format=html -o "$work/page.html" "$@"
run --json -o "$work/trace.jsonl" "$@"
# The page without the trace it holds.
sed '/<script id="trace"/,/<\/script>/d' "$work/page.html" >"$work/page.only"
if grep -Eiq '(src|href|action)=|url\(|@import' "$work/page.only"; then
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

if grep -q '<img' "$work/dom.html" || grep -q '<title>run' "$work/dom.html"; then
  fail "a task's text became markup"
fi

# A call chosen by its address (#seq=N) shows what its JSON line holds.
seq=$(sed -n 's/^\([0-9]*\) [^ ]* '"$call"'$/\1/p' "$work/drawn" | head -n 1)
[ -n "$seq" ] || fail "no $call drawn"
browse "#seq=$seq" >"$work/chosen.html"
# Its text, as the page shows it.
details=$(sed -n '/<div id="details"/,/<\/div>/p' "$work/chosen.html" |
  sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e 's/&amp;/\&/g')
echo "$shown" | tr '|' '\n' >"$work/shown"
while IFS= read -r each; do
  case $details in
  *"$each"*) ;;
  *) fail "the chosen call's details lack $each: $details" ;;
  esac
done <"$work/shown"
echo "timeline_page.sh: $(wc -l <"$work/drawn.calls") calls drawn"
