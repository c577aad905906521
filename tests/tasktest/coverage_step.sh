#!/bin/sh
# One step of the coverage tests, on the project in coverage/ built from the
# installed kit: coverage_step.sh STEP, with KIT and WORK in the environment.
#   cmake    configured with QELBIND_COVERAGE=ON, its tests run at once, then
#            the target coverage
#   make     the same with make QELBIND_COVERAGE=ON coverage
#   clang    the switch under the clang toolchain, which is refused
# Each prints what it ran, then the report's lines as "FILE:LINE hits=N"
# for each line marked in the sources, to be matched by the test.
set -e
project="$(dirname "$0")/coverage"
tools="$KIT/share/qelbind/cmake"

# The marked lines' counts in the Cobertura report $1.
marked_lines() {
  for source in src/branches.c src/mailbox.c src/guard.c; do
    grep -n '/\* the .* line \*/' "$project/$source" | while IFS=: read -r number _; do
      hits=$(grep -o "filename=\"$source\".*" "$1" | grep -o "<line number=\"$number\" hits=\"[0-9]*\"" |
             head -n 1 | sed 's/.*hits="\([0-9]*\)"/\1/')
      echo "$source:$number hits=${hits:-none}"
    done
  done
}

case "$1" in
cmake)
  build="$WORK/coverage-cmake"
  rm -rf "$build"
  cmake -S "$project" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tools/toolchain-mingw-i686.cmake" \
        -DQELBIND_COVERAGE=ON >/dev/null
  cmake --build "$build" >/dev/null
  ctest --test-dir "$build" -j "$(nproc)" --output-on-failure
  cmake --build "$build" --target coverage
  marked_lines "$build/coverage/coverage.xml"
  grep -l "uncoveredLine" "$build"/coverage/index.branches.c.*.html
  ;;
make)
  copy="$WORK/coverage-make"
  rm -rf "$copy"
  cp -r "$project" "$copy"
  PKG_CONFIG_PATH="$KIT/lib/pkgconfig" make -s -C "$copy" QELBIND_COVERAGE=ON coverage
  project=$copy
  marked_lines "$copy/coverage/coverage.xml"
  ;;
clang)
  build=$(mktemp -d "$WORK/coverage-clang.XXXXXX")
  if cmake -S "$project" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$tools/toolchain-clang-mingw-i686.cmake" \
           -DQELBIND_COVERAGE=ON >/dev/null; then
    echo "configured"
  else
    echo "not configured"
  fi
  rm -rf "$build"
  ;;
*)
  echo "coverage_step.sh: unknown step $1" >&2; exit 2
  ;;
esac
