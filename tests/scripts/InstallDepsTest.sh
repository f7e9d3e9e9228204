#!/usr/bin/env bash
# scripts/install-deps.sh with stand-ins for id, sudo, dpkg-query and apt-get on
# PATH: every apt-get it runs, as root or through a sudo that resets the
# environment as the real one does, sees DEBIAN_FRONTEND=noninteractive, so
# debconf never stops at a prompt. With every package present it runs nothing.
set -euo pipefail
script=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

bin=$scratch/bin
mkdir -p "$bin"
cat >"$bin/id" <<'STUB'
#!/bin/sh
echo "$FAKE_UID"
STUB
# Like sudo with env_reset: the command gets a fresh environment.
cat >"$bin/sudo" <<'STUB'
#!/bin/sh
exec env -i PATH="$PATH" FAKE_LOG="$FAKE_LOG" "$@"
STUB
cat >"$bin/dpkg-query" <<'STUB'
#!/bin/sh
# The last argument is the package; one of them is missing unless told otherwise.
for package; do :; done
if [ "$package" = cmake ] && [ "$FAKE_ALL_PRESENT" != yes ]; then
  echo "unknown ok not-installed"
else
  echo "install ok installed"
fi
STUB
cat >"$bin/apt-get" <<'STUB'
#!/bin/sh
echo "frontend=${DEBIAN_FRONTEND:-unset} $*" >>"$FAKE_LOG"
STUB
chmod +x "$bin"/*

# uid, packages present, expected apt-get lines
cases=(
  "0|no|frontend=noninteractive update -qq;frontend=noninteractive install -y -qq --no-install-recommends cmake"
  "1000|no|frontend=noninteractive update -qq;frontend=noninteractive install -y -qq --no-install-recommends cmake"
  "1000|yes|"
)
for case in "${cases[@]}"; do
  IFS='|' read -r uid present expected <<<"$case"
  log=$scratch/log
  : >"$log"
  env -u DEBIAN_FRONTEND PATH="$bin:$PATH" FAKE_UID="$uid" FAKE_LOG="$log" FAKE_ALL_PRESENT="$present" \
    bash "$script" >/dev/null || fail "uid $uid: the script failed"
  got=$(paste -sd';' "$log")
  [[ "$got" == "$expected" ]] || fail "uid $uid, all present $present: apt-get ran as '$got', expected '$expected'"
done
echo "install-deps: every apt-get runs without prompts"
