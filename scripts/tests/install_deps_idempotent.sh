#!/usr/bin/env bash
# Runs scripts/install-deps.sh on this machine, which the test suite's own run has already
# completed, with apt-get and sudo replaced by stand-ins that record any call. A package name
# that dpkg-query never reports installed (a virtual package, a misspelling) would make every
# run update the package lists and install again: here it fails the test instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
calls=$stubs/calls.log
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s $*" >> "%s"\nexit 1\n' "$tool" "$calls" > "$stubs/$tool"
  chmod +x "$stubs/$tool"
done
set +e
output=$(PATH="$stubs:$PATH" bash "$root/scripts/install-deps.sh" 2>&1)
status=$?
set -e
if [ -s "$calls" ] || [ $status -ne 0 ]; then
  echo "install-deps.sh is not idempotent on a complete machine (exit $status)"
  echo "$output"
  [ -s "$calls" ] && { echo "calls:"; cat "$calls"; }
  exit 1
fi
echo "$output"
