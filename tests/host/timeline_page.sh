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
. "$(dirname "$0")/page_check.sh"
run() { "$source_dir/tools/wine-run" "$host" "$@" 2>/dev/null; }

run --format=html -o "$work/page.html" "$@"
run --json -o "$work/trace.jsonl" "$@"
# The page without the trace it holds.
sed '/<script id="trace"/,/<\/script>/d' "$work/page.html" >"$work/page.only"
if grep -Eiq '(src|href|action)=|url\(|@import' "$work/page.only"; then
  fail "the page refers to something outside it"
fi

browse "$work/page.html" >"$work/dom.html"
same_calls "$work/dom.html" "$work/trace.jsonl"

if grep -q '<img' "$work/dom.html" || grep -q '<title>run' "$work/dom.html"; then
  fail "a task's text became markup"
fi

# A call chosen by its address (#seq=N) shows what its JSON line holds.
seq=$(sed -n 's/^\([0-9]*\) [^ ]* '"$call"'$/\1/p' "$work/drawn" | head -n 1)
[ -n "$seq" ] || fail "no $call drawn"
browse "$work/page.html" "#seq=$seq" >"$work/chosen.html"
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
