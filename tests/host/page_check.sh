# Sourced: reading a timeline page as headless chromium draws it, beside
# the JSON trace of the same run. Needs `work` (a scratch folder) and
# `source_dir`; `fail` says what is wrong and stops.
fail() { echo "$(basename "$0"): $*"; exit 1; }
# The page drawn, its address's fragment FRAGMENT: browse PAGE [FRAGMENT].
browse() { "$source_dir/tools/headless-chromium" --dump-dom "file://$1$2"; }
# The bars drawn in DOM, a line per bar, "SEQ MODULE NAME": drawn DOM.
drawn() {
  sed -n '/<div id="drawn"/,$p' "$1" | sed '/<\/div>/q' |
    sed -e 's/^<div id="drawn"[^>]*>//' -e 's/<\/div>.*//'
}
# Every call the page's DOM draws is one in the JSON trace, and the reverse:
# same_calls DOM JSONL.
same_calls() {
  drawn "$1" >"$work/drawn"
  [ -s "$work/drawn" ] || fail "the page drew nothing: $(head -c 2000 "$1")"
  cut -d' ' -f2- "$work/drawn" | sort >"$work/drawn.calls"
  sed -n 's/^{"event":"\(kcall\|interrupt\|service\)","thread":[0-9]*,"module":"\([^"]*\)",\("call":[0-9-]*,\)\{0,1\}"name":"\([^"]*\)".*/\2 \4/p' \
    "$2" | sort >"$work/trace.calls"
  [ -s "$work/trace.calls" ] || fail "the JSON trace $2 has no call"
  diff -u "$work/trace.calls" "$work/drawn.calls" || fail "the calls drawn (+) differ from the trace's (-)"
}
