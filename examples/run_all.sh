#!/bin/sh
# Runs every example deck in its own folder: <folder>/<deck>.inp gives the report <folder>/<deck>.lst,
# the console stream <folder>/<deck>.console and, for the decks that ask for them, the spectral data
# files. The program is the first argument; without one, the build of the README (../build/korvab),
# or else korvab on the PATH.
#   sh run_all.sh [KORVAB]
# The exit status is 0 when every deck ended with status 0.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ $# -ge 1 ]; then
  korvab=$1
elif [ -x "$here/../build/korvab" ]; then
  korvab=$here/../build/korvab
else
  korvab=korvab
fi
# Each deck runs in its own folder, so a relative program name is made absolute first.
case $korvab in
  /*) ;;
  */*) korvab=$(pwd)/$korvab ;;
esac

failed=0
for deck in "$here"/*/*.inp; do
  dir=$(dirname "$deck")
  name=$(basename "$deck" .inp)
  (cd "$dir" && "$korvab" "$name.inp" "$name.lst" < /dev/null > "$name.console")
  status=$?
  echo "$(basename "$dir")/$name.lst: status $status"
  [ "$status" -eq 0 ] || failed=1
done
exit $failed
