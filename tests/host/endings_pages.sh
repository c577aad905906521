#!/bin/sh
# The pages that the endings test (endings_test.cpp) keeps in FOLDER, each
# beside the JSON trace of the same run, opened in headless chromium: each
# draws every call of its run and marks the event that ended it.
# endings_pages.sh SOURCE_DIR FOLDER (chromium missing: 77)
source_dir=$1 folder=$2
command -v chromium >/dev/null 2>&1 || { echo "chromium is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/page_check.sh"
pages=0
for page in "$folder"/*.html; do
  [ -f "$page" ] || fail "no page in $folder"
  ending=$(basename "$page" .html)
  trace="$folder/$ending.jsonl"
  browse "$page" >"$work/dom.html"
  same_calls "$work/dom.html" "$trace"
  how=$(tail -n 1 "$trace" | sed -n 's/^{"event":"end",.*"name":"\([^"]*\)".*/\1/p')
  [ -n "$how" ] || fail "$ending: the JSON trace does not end with the run's end"
  grep -q "class=\"instant\" data-name=\"$how\"" "$work/dom.html" ||
    fail "$ending: the page does not mark the run's end, $how"
  pages=$((pages + 1))
done
echo "endings_pages.sh: $pages pages, each drawn whole"
