#!/bin/sh
# Runs every sample of the pages (README.md, docs/*.md) that a test can
# run, an indented `$ tools/wine-run ...` line followed by its output, from
# the source folder (build/ standing for this build's folder), and compares
# its standard output with the lines shown, what varies between runs
# masked: thread and process ids and 32-bit addresses. Samples of other
# commands (a build, a user's own project) are left to the tests of those.
# samples.sh SOURCE_DIR BUILD_DIR
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$source_dir" || exit 1

# What varies between runs, as the pages say.
mask() {
  sed -e 's/^\(\[[^] ]*\) [0-9][0-9]*\]/\1 <thread>]/' \
      -e 's/"thread":[0-9][0-9]*/"thread":<thread>/g' \
      -e 's/"\(pid\|tid\)":[0-9][0-9]*/"\1":<id>/g' \
      -e 's/0x[0-9a-f]\{8\}/0x<address>/g' \
      -e 's/"ts":[0-9.]*/"ts":<time>/g' -e 's/"dur":[0-9.]*/"dur":<time>/g' \
      -e 's/"seq":[0-9]*/"seq":<seq>/g'
}

# Each sample as a pair of files: N.command and N.expected.
for page in README.md docs/*.md; do
  awk -v work="$work" -v page="$page" '
    function finish() { if (n != "") close(work "/" n ".expected"); n = "" }
    /^    \$ tools\/wine-run / {
      finish()
      n = FILENAME "-" NR
      gsub("/", "_", n)
      cmd = substr($0, 7)
      print page ": " cmd > (work "/" n ".title")
      print cmd > (work "/" n ".command")
      printf "" > (work "/" n ".expected")
      next
    }
    n != "" && /^    / { print substr($0, 5) > (work "/" n ".expected"); next }
    { finish() }
  ' "$page"
done

status=0
count=0
for command_file in "$work"/*.command; do
  [ -e "$command_file" ] || break
  sample=${command_file%.command}
  command=$(sed 's#\(^\| \)build/#\1'"$build_dir"'/#g' "$command_file")
  sh -c "$command" 2>/dev/null | mask >"$sample.actual"
  mask <"$sample.expected" >"$sample.shown"
  if ! diff -u "$sample.shown" "$sample.actual" >"$sample.diff"; then
    echo "$(cat "$sample.title"): the output differs from the page's (- page, + this run):"
    cat "$sample.diff"
    status=1
  fi
  count=$((count + 1))
done
if [ $count -eq 0 ]; then
  echo "samples.sh: no sample found"
  exit 1
fi
[ $status -ne 0 ] || echo "samples.sh: every sample printed what its page shows"
exit $status
