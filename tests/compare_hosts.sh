#!/usr/bin/env bash
# Runs the C example host and a script host (examples/host.py, host.R) against
# the same library and compares their standard output byte for byte. Doubles
# are printed with 17 significant digits, so equal text is equal bits.
#   compare_hosts.sh C_HOST LIBRARY INTERPRETER SCRIPT
# An interpreter that is not installed skips the test (exit 77). The
# interpreter runs with $VESTRAL_HOST_PRELOAD preloaded: an AddressSanitizer
# build of the library needs its runtime loaded first, and the interpreter's
# own allocations are not the library's leaks (the GoogleTest programs check
# those).
set -euo pipefail
c_host=$1 library=$2 interpreter=$3 script=$4
if ! command -v "$interpreter" >/dev/null 2>&1; then
  echo "$interpreter not found: skipped"
  exit 77
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$c_host" >"$scratch/c.txt"
# Python's own buffering is left on, as a user has it.
run=(env -u PYTHONUNBUFFERED)
if [ -n "${VESTRAL_HOST_PRELOAD:-}" ]; then
  run+=(LD_PRELOAD="$VESTRAL_HOST_PRELOAD" ASAN_OPTIONS=detect_leaks=0)
fi
"${run[@]}" "$interpreter" "$script" "$library" >"$scratch/script.txt"
diff -u --label "C host" --label "$(basename "$script")" "$scratch/c.txt" "$scratch/script.txt"
echo "$(basename "$script"): $(wc -l <"$scratch/c.txt") lines equal to the C host's"
