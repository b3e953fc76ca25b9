#!/usr/bin/env bash
# tools/install-deps against stand-ins of dpkg-query, apt-get, sudo and id that log their calls: it
# installs what is missing (apt-get update first, sudo when not root) and calls nothing when all is there.
set -euo pipefail
script="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/install-deps-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
# dpkg-query -W -f=FORMAT PACKAGE...: every package installed but those listed in $work/absent, which
# it does not know.
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/bash
status=0
absent=" $(tr '\n' ' ' < "$WORK/absent") "
for package in "${@:3}"; do
  if [[ "$absent" == *" $package "* ]]; then
    echo "dpkg-query: no packages found matching $package" >&2
    status=1
  else
    printf '%s:installed ' "$package"
  fi
done
exit $status
STUB
printf '#!/bin/sh\necho "apt-get $*" >> "$WORK/log"\n' > "$work/bin/apt-get"
printf '#!/bin/sh\necho "sudo" >> "$WORK/log"\nexec "$@"\n' > "$work/bin/sudo"
printf '#!/bin/sh\necho "$UID_OF_RUN"\n' > "$work/bin/id"
chmod +x "$work/bin/"*
export WORK="$work" PATH="$work/bin:$PATH"

fail() { echo "FAILED: $*" >&2; echo "--- log:" >&2; cat "$work/log" >&2 2>/dev/null || true; exit 1; }
run() {  # run UID ABSENT...: the script's log
  printf '%s\n' "${@:2}" > "$work/absent"
  : > "$work/log"
  UID_OF_RUN=$1 "$script" > "$work/out" 2>&1 || fail "status $? for uid $1, absent ${*:2}: $(cat "$work/out")"
}

run 0
[ ! -s "$work/log" ] || fail "it called apt-get with every package installed"
run 1000
[ ! -s "$work/log" ] || fail "it called sudo or apt-get with every package installed"

run 0 python3-scipy libcli11-dev
expected=$'apt-get update\napt-get install -y --no-install-recommends libcli11-dev python3-scipy'
[ "$(cat "$work/log")" = "$expected" ] || fail "as root"

run 1000 pybind11-dev
expected=$'sudo\napt-get update\nsudo\napt-get install -y --no-install-recommends pybind11-dev'
[ "$(cat "$work/log")" = "$expected" ] || fail "not root"

printf '%s\n' libfftw3-dev python3-pandas > "$work/absent"
[ "$(UID_OF_RUN=0 "$script" --missing)" = $'libfftw3-dev\npython3-pandas' ] || fail "--missing"
echo "install-deps: ok"
