#!/bin/sh
# One step of building task modules from an installed kit, as a task
# developer would: kit_step.sh STEP, with KIT (the install prefix), WORK (a
# scratch folder), SOURCE_DIR, BUILD_DIR and TOOLCHAIN (the toolchain file's
# name in the kit) in the environment.
set -e
toolchain="$KIT/share/qelbind/cmake/$TOOLCHAIN"

# The toolchain file alone: it puts its kit on the package search path.
configure() { # source folder, build folder
  rm -rf "$2"
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" >/dev/null
}

case "$1" in
install)
  rm -rf "$KIT" "$WORK"
  mkdir -p "$WORK"
  cmake --install "$BUILD_DIR" --prefix "$KIT" >/dev/null
  ;;
package)
  # The kit's packages made by cpack; the Debian one's fields, and its kit,
  # unpacked, used as an installed one: the template built and tested.
  folder="$WORK/package"
  rm -rf "$folder"
  mkdir -p "$folder"
  (cd "$folder" && cpack --config "$BUILD_DIR/CPackConfig.cmake" | grep "generated")
  dpkg-deb -f "$folder/qelbind_1.0.0_all.deb" Architecture Depends
  tar -tzf "$folder/qelbind-1.0.0.tar.gz" | grep -x "qelbind-1.0.0/bin/qelhost.exe"
  dpkg-deb -x "$folder/qelbind_1.0.0_all.deb" "$folder/root"
  mkdir -p "$folder/work"
  KIT="$folder/root/opt/qelbind" WORK="$folder/work" "$0" template mytask 2>&1 | grep "tests passed"
  ;;
presets)
  # The template's presets, the kit named by a user preset of the project's.
  copy="$WORK/presets-$2"
  rm -rf "$copy"
  cp -r "$KIT/share/qelbind/examples/mytask" "$copy"
  cat >"$copy/CMakeUserPresets.json" <<JSON
{ "version": 6,
  "configurePresets": [ { "name": "mine", "inherits": "$2", "environment": { "QELBIND_KIT": "$KIT" } } ],
  "buildPresets": [ { "name": "mine", "configurePreset": "mine" } ],
  "testPresets": [ { "name": "mine", "configurePreset": "mine" } ] }
JSON
  cd "$copy"
  cmake --preset mine >/dev/null
  cmake --build --preset mine >/dev/null
  ctest --preset mine --output-junit "$copy/junit.xml" | grep "tests passed"
  grep -o '<testcase name="mytask"' junit.xml
  ;;
standin-tests)
  # A team's own test programs run by the kit's functions; then the C one
  # without the stand-ins on its DLL path, which cannot start.
  build="$WORK/standin_tests"
  rm -rf "$build"
  cmake -S "$SOURCE_DIR/tests/kit/standin_tests" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DEXAMPLE_DIR="$KIT/share/qelbind/examples/mytask" -DPROGRAM_DIR="$SOURCE_DIR/tests/kit/recorder_user" >/dev/null
  cmake --build "$build" >/dev/null
  # Each test and how it ended, by name: their order is ctest's to choose.
  output=$(ctest --test-dir "$build" --output-on-failure) || true
  printf '%s\n' "$output" | grep -o '[A-Za-z_.]* \.\.* *Passed' | sed 's/ \.* */ /' | LC_ALL=C sort
  printf '%s\n' "$output" | grep "tests passed"
  "$KIT/share/qelbind/tools/standin-run" -- "$build/recorder_user.exe" 2>&1 || echo "status $?"
  ;;
build-tree)
  # The build tree as a package: the template configured against it with
  # the source tree's toolchain file, built, and its task test run in the
  # host as built there.
  build="$WORK/build-tree"
  rm -rf "$build"
  cmake -S "$KIT/share/qelbind/examples/mytask" -B "$build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$SOURCE_DIR/cmake/$TOOLCHAIN" -Dqelbind_DIR="$BUILD_DIR/kit" >/dev/null
  cmake --build "$build" >/dev/null
  grep -o '/[^][ "]*/qelhost\.exe' "$build/qelbind_task_tests/mytask-Release.cmake" | head -n 1
  ctest --test-dir "$build" --output-on-failure | grep "tests passed"
  ;;
import-file)
  # The template with the kit's import file included before project(), no
  # toolchain file given: the kit installed (QELBIND_KIT), or its source
  # tree taken in as FetchContent does ($2 = kit or source; nowhere: no
  # kit named); configured twice, built and tested.
  copy="$WORK/import-$2"
  rm -rf "$copy"
  cp -r "$KIT/share/qelbind/examples/mytask" "$copy"
  cp "$KIT/share/qelbind/cmake/qelbind_import.cmake" "$copy/"
  sed -i 's/^project(mytask C)$/include(qelbind_import.cmake)\n&/' "$copy/CMakeLists.txt"
  case "$2" in
  kit) where="-DQELBIND_KIT=$KIT" targets="" ;;
  source) where="-DFETCHCONTENT_SOURCE_DIR_QELBIND=$SOURCE_DIR" targets="--target qelmytask qelhost" ;;
  nowhere) where="-DQELBIND_TOOLCHAIN=gcc" targets="" ;;
  esac
  cmake -S "$copy" -B "$copy/build" -G Ninja "$where" >/dev/null
  cmake "$copy/build" >/dev/null
  grep -h '^include(".*toolchain' "$copy"/build/CMakeFiles/*/CMakeSystem.cmake
  # shellcheck disable=SC2086 # the targets are words
  cmake --build "$copy/build" $targets >/dev/null
  ctest --test-dir "$copy/build" --output-on-failure | grep "tests passed"
  ;;
import-file-refuses)
  # QELBIND_KIT naming no kit: a relative path, a missing folder, a file, a
  # folder that holds no kit, a path with a list's separator; each
  # configure's message on a line.
  copy="$WORK/import-refuses"
  rm -rf "$copy"
  mkdir -p "$copy"
  cp "$KIT/share/qelbind/cmake/qelbind_import.cmake" "$copy/"
  printf 'cmake_minimum_required(VERSION 3.25)\ninclude(qelbind_import.cmake)\nproject(t C)\n' \
    >"$copy/CMakeLists.txt"
  touch "$copy/a-file"
  for kit in prefix "$copy/none" "$copy/a-file" "$copy" "$copy/a;b"; do
    rm -rf "$copy/build"
    cmake -S "$copy" -B "$copy/build" -G Ninja -DQELBIND_KIT="$kit" 2>&1 | tr -s ' \n' ' ' |
      sed -n 's/.*(message): \(.*\) Call Stack .*/\1/p'
    echo
  done
  ;;
toolchain-later)
  # A build folder configured first without the toolchain file, then with it.
  build="$WORK/toolchain-later"
  rm -rf "$build"
  cmake -S "$KIT/share/qelbind/examples/mytask" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$KIT" >/dev/null 2>&1 || true
  cmake -S "$KIT/share/qelbind/examples/mytask" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" 2>&1 || true
  ;;
man)
  # The page $2 as man shows it from the kit, without a pager (troff's
  # warnings of wide tables left out).
  MANWIDTH=80 MANPAGER=cat man -M "$KIT/share/man" "$2" 2>/dev/null | head -n 4
  ;;
completion)
  # What the installed completion offers, a line for each word typed.
  bash -c '
    . "$KIT/share/bash-completion/completions/qelhost"
    offer() { COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qelhost; echo "${COMPREPLY[*]}"; }
    cd "$KIT/bin/kernels/full"
    offer qelhost.exe --for
    offer qelhost.exe --s
    offer wine-run bin/qelhost.exe --format ""
    offer qelhost.exe --layout ""
    offer qelhost.exe --kernel lib'
  ;;
template)
  # An installed template copied out of the kit, built with CMake, and its
  # task test run with ctest: $2 names it.
  rm -rf "$WORK/$2-src"
  cp -r "$KIT/share/qelbind/examples/$2" "$WORK/$2-src"
  configure "$WORK/$2-src" "$WORK/$2-cmake"
  cmake --build "$WORK/$2-cmake"
  ctest --test-dir "$WORK/$2-cmake" --output-on-failure
  ;;
template-make-mangled)
  # The C++ template with its entry left without C linkage, made with make.
  rm -rf "$WORK/mangled-make"
  cp -r "$KIT/share/qelbind/examples/pump" "$WORK/mangled-make"
  sed -i 's/^QELBIND_TASK_ENTRY(QELMivoPumpMain)$/int32_t __stdcall QELMivoPumpMain(void)/' "$WORK/mangled-make/pump.cpp"
  if PKG_CONFIG_PATH="$KIT/lib/pkgconfig" make -s -C "$WORK/mangled-make" CXXFLAGS=-O1; then
    echo "made"
  fi
  ;;
template-make-second-export)
  # The C++ template exporting a helper beside its entry, made with make.
  rm -rf "$WORK/second-make"
  cp -r "$KIT/share/qelbind/examples/pump" "$WORK/second-make"
  printf '\nextern "C" __declspec(dllexport) int helper(void) { return 1; }\n' \
    >>"$WORK/second-make/pump.cpp"
  if PKG_CONFIG_PATH="$KIT/lib/pkgconfig" make -s -C "$WORK/second-make" CXXFLAGS=-O1; then
    echo "made"
  fi
  ;;
task-flags)
  # How the template's task is compiled under the build type $2 (none:
  # the toolchain's default): its optimisation, debug information and
  # warnings, from the compile database. Each build type's copy is its
  # own, since the build types' tests run at once.
  source="$WORK/flags-src-$2"
  rm -rf "$source"
  cp -r "$KIT/share/qelbind/examples/mytask" "$source"
  build="$WORK/flags-$2"
  rm -rf "$build"
  type=""
  [ "$2" = none ] || type="-DCMAKE_BUILD_TYPE=$2"
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_EXPORT_COMPILE_COMMANDS=ON $type >/dev/null
  command=$(grep '"command":.*mytask\.c' "$build/compile_commands.json")
  for flag in -O -g -Wall -Wextra; do
    case "$command" in
    *" $flag"*) printf '%s ' "$flag" ;;
    esac
  done
  echo
  ;;
template-make)
  # The same with make and pkg-config, and the module run in the host:
  # $2 names the template, $3 its module, $4 the toolchain (gcc or clang).
  copy="$WORK/$2-make-$4"
  rm -rf "$copy"
  cp -r "$KIT/share/qelbind/examples/$2" "$copy"
  PKG_CONFIG_PATH="$KIT/lib/pkgconfig" make -s -C "$copy" QELBIND_TOOLCHAIN="$4"
  "$KIT/share/qelbind/tools/wine-run" "$KIT/bin/qelhost.exe" --script "$copy/$2.script" "$copy/$3"
  ;;
make-several)
  # Two modules of one Makefile, built by the toolchain $2 and checked in
  # the host; a header of the kit changed, both are out of date.
  copy="$WORK/several-$2"
  rm -rf "$copy"
  mkdir -p "$copy"
  cp "$SOURCE_DIR/tests/kit/several/Makefile" "$KIT/share/qelbind/examples/mytask/mytask.c" \
    "$KIT/share/qelbind/examples/mytask/mytask.script" "$KIT/share/qelbind/examples/pump/pump.cpp" \
    "$KIT/share/qelbind/examples/pump/pump.script" "$copy/"
  export PKG_CONFIG_PATH="$KIT/lib/pkgconfig"
  make -s -C "$copy" QELBIND_TOOLCHAIN="$2" check 2>&1
  tail -n 2 "$copy/libqelmytask.trace" "$copy/libqelpump.trace"
  make -q --no-print-directory -C "$copy" QELBIND_TOOLCHAIN="$2" && echo "up to date"
  # (-W: as if the header were newer, leaving the kit as it is; named as
  # the objects' dependency files name it.)
  header="$(pkg-config --variable=includedir qelbind)/kcall/kcall.h"
  if make -q --no-print-directory -C "$copy" QELBIND_TOOLCHAIN="$2" -W "$header"; then
    echo "up to date after kcall.h changed"
  else
    echo "out of date after kcall.h changed"
  fi
  ;;
example-runs)
  "$KIT/share/qelbind/tools/wine-run" "$KIT/bin/qelhost.exe" --export _QELMivoMytaskMain@0 \
    "$WORK/mytask-cmake/libqelmytask.dll"
  ;;
example-script)
  "$KIT/share/qelbind/tools/wine-run" "$KIT/bin/qelhost.exe" --script "$SOURCE_DIR/examples/mytask/mytask.script" \
    "$WORK/mytask-cmake/libqelmytask.dll"
  ;;
recorder-user)
  configure "$SOURCE_DIR/tests/kit/recorder_user" "$WORK/recorder_user"
  cmake --build "$WORK/recorder_user"
  # qelstandin.dll is found in the kit's bin folder.
  WINEPATH="$KIT/bin" "$KIT/share/qelbind/tools/wine-run" "$WORK/recorder_user/recorder_user.exe" \
    "$KIT/bin/kernels/full/libqelorkid.dll" "$WORK/mytask-cmake/libqelmytask.dll"
  ;;
trace-build)
  rm -rf "$WORK/trace"
  cmake -S "$SOURCE_DIR/examples/kerneltrace" -B "$WORK/trace" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DREAL_KERNEL="$KIT/bin/kernels/full/libqelorkid.dll" >/dev/null
  cmake --build "$WORK/trace"
  ;;
trace-configure)
  # The proxy's project configured against the library $2 only.
  build=$(mktemp -d "$WORK/trace-configure.XXXXXX")
  if cmake -S "$SOURCE_DIR/examples/kerneltrace" -B "$build" -G Ninja \
           -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DREAL_KERNEL="$2" >/dev/null; then
    echo "configured"
  else
    echo "not configured"
  fi
  rm -rf "$build"
  ;;
trace-runs)
  # As a user sets it up: the real library renamed, the proxy in its place.
  simulator="$WORK/simulator"
  rm -rf "$simulator"
  mkdir -p "$simulator"
  cp "$KIT/bin/kernels/full/libqelorkid.dll" "$simulator/libqelorkid-real.dll"
  cp "$WORK/trace/libqelorkid.dll" "$simulator/"
  QEL_TRACE="$WORK/trace.jsonl" QEL_TRACE_FORMAT=json "$KIT/share/qelbind/tools/wine-run" \
    "$KIT/bin/qelhost.exe" --script "$SOURCE_DIR/examples/mytask/mytask.script" \
    --kernel "$simulator/libqelorkid.dll" "$WORK/mytask-cmake/libqelmytask.dll"
  cat "$WORK/trace.jsonl"
  ;;
refused-configure)
  # A project of the lines $3... configured for the target $2: the kit's
  # own toolchain, none (the machine's compiler, with the kit on the search
  # path), or 64-bit Windows.
  project=$(mktemp -d "$WORK/refused.XXXXXX")
  printf 'cmake_minimum_required(VERSION 3.25)\nproject(refused C)\n' >"$project/CMakeLists.txt"
  case "$2" in
  kit) options="-DCMAKE_TOOLCHAIN_FILE=$toolchain" ;;
  none) options="-DCMAKE_PREFIX_PATH=$KIT -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY" ;;
  x86_64) options="-DCMAKE_TOOLCHAIN_FILE=$(dirname "$0")/refusals/toolchain-x86_64.cmake -DCMAKE_PREFIX_PATH=$KIT" ;;
  esac
  shift 2
  printf '%s\n' "$@" >>"$project/CMakeLists.txt"
  : >"$project/task.c"
  # shellcheck disable=SC2086 # the options are words
  if cmake -S "$project" -B "$project/build" -G Ninja $options >/dev/null; then
    echo "configured"
  else
    echo "not configured"
  fi
  rm -rf "$project"
  ;;
parent)
  # The project taken in by a parent, configured with the project's own
  # toolchain file and the build type $2 of the parent's choosing.
  build="$WORK/parent-$2"
  rm -rf "$build" "$build-install"
  cmake -S "$(dirname "$0")/parent" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$SOURCE_DIR/cmake/$TOOLCHAIN" \
        -DCMAKE_BUILD_TYPE="$2" -DQELJEQRF_SOURCE_DIR="$SOURCE_DIR" >/dev/null
  cmake --build "$build" --target qelmytask qelhost >/dev/null
  for folder in bin kit stripped wineprefix; do
    if [ -e "$build/$folder" ]; then echo "parent: the subproject wrote $build/$folder"; fi
  done
  grep "^CMAKE_BUILD_TYPE:\|^BUILD_TESTING:" "$build/CMakeCache.txt"
  ctest --test-dir "$build" -N | grep "Test *#\|Total Tests"
  cmake --install "$build" --prefix "$build-install" >/dev/null
  if [ -e "$build-install" ]; then echo "parent: the subproject installed files"; fi
  ctest --test-dir "$build" --output-on-failure -V | grep "returned"
  ;;
tasks-configure)
  configure "$SOURCE_DIR/tests/kit/tasks" "$WORK/tasks"
  ;;
cxx-task)
  cmake --build "$WORK/tasks"
  ;;
refused)
  # Built twice: a refused module must not count as built the second time.
  for attempt in 1 2; do
    if cmake --build "$WORK/tasks" --target "$2"; then
      echo "$2 was built, attempt $attempt"; exit 1
    fi
  done
  ;;
*)
  echo "kit_step.sh: unknown step $1" >&2; exit 2
  ;;
esac
