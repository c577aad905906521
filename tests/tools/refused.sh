#!/bin/sh
# Runs one of the project's commands as refused.sh [without-wine |
# failing-wineboot] TOOL ARGUMENTS..., from the source folder, and prints
# its output and then its exit status. without-wine runs it where no Wine
# is on the path; failing-wineboot where Wine's wineboot fails.
cd "$(dirname "$0")/../.."
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
path=$PATH
case "$1" in
without-wine)
  for tool in dirname basename; do ln -s "$(command -v $tool)" "$fake/$tool"; done
  path=$fake
  shift
  ;;
failing-wineboot)
  printf '#!/bin/sh\nexit 0\n' >"$fake/wine"
  printf '#!/bin/sh\nexit 0\n' >"$fake/wineserver"
  printf '#!/bin/sh\necho "wine: could not load kernel32.dll, status c0000135"\nexit 1\n' >"$fake/wineboot"
  chmod +x "$fake/wine" "$fake/wineserver" "$fake/wineboot"
  path=$fake:$PATH
  export QEL_WINEPREFIX="$fake/prefix"
  shift
  ;;
esac
status=0
PATH=$path /bin/sh "$@" 2>&1 || status=$?
echo "status $status"
