#!/bin/sh
# The timeline page of CALLS calls (page_of_calls), drawn by headless
# chromium: it finishes drawing, says how many calls it drew (DRAWN) and
# left out (LEFT), says to open the TEF trace in Perfetto's UI when it left
# any out, and shows the details of the millionth call, chosen by its
# address. Prints a bench line: the page's size, and the milliseconds from the
# page's start to drawn.
# large_page.sh SOURCE_DIR PAGE_OF_CALLS CALLS DRAWN LEFT (chromium missing: 77)
source_dir=$1 writer=$2 calls=$3 drawn=$4 left=$5
command -v chromium >/dev/null 2>&1 || { echo "chromium is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "large_page.sh: $*"; exit 1; }

"$source_dir/tools/wine-run" "$writer" "$calls" >"$work/page.html" || fail "page_of_calls failed"
bytes=$(wc -c <"$work/page.html")
# Compact: a call alike to others costs a short line.
[ "$bytes" -le $((drawn * 48 + 1000000)) ] || fail "$bytes bytes for $drawn calls"

# The millionth kernel call, chosen (kernel call N has seq 2N).
seq=1999998
"$source_dir/tools/headless-chromium" --dump-dom "file://$work/page.html#seq=$seq" >"$work/dom.html"
said=$(grep -o '<div id="drawn"[^>]*>' "$work/dom.html")
[ -n "$said" ] || fail "the page did not finish drawing: $(head -c 2000 "$work/dom.html")"
case $said in
*"data-calls=\"$drawn\" data-left=\"$left\""*) ;;
*) fail "drawn $said, not $drawn calls with $left left out" ;;
esac
details=$(sed -n '/<div id="details"/,/<\/div>/p' "$work/dom.html")
case $details in
*'"x1": '*'"reply": {'*"\"seq\": $seq,"*) ;;
*) fail "the chosen call's details: $details" ;;
esac
note=$(sed -n 's/.*<div id="note"\([^>]*\)>\([^<]*\)<.*/\1 \2/p' "$work/dom.html")
if [ "$left" -gt 0 ]; then
  case $note in
  *hidden*) fail "no note of the calls left out" ;;
  *"open that file in Perfetto's UI"*) ;;
  *) fail "the note: $note" ;;
  esac
else
  case $note in *hidden*) ;; *) fail "a note when nothing was left out: $note" ;; esac
fi
ms=$(echo "$said" | sed 's/.*data-ms="\([0-9]*\)".*/\1/')
echo "bench: timeline page of $drawn calls: $((bytes / 1000000)) MB ($((bytes / drawn)) bytes a call), drawn $ms ms after it began to load (target 10000)"
