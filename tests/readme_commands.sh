#!/usr/bin/env bash
# Runs the README's install-and-use block as a new user would: on a copy of
# the sources, with a home of its own, line by line. The three host lines
# (the C program, host.py, host.R) must print the same text; without Rscript
# the R line is left out.
#   readme_commands.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

block=$(awk '/^\*\*Install into a prefix and use it from C, R and Python\.\*\*/ {found = 1; next}
             found && /^```sh$/ {inside = 1; next}
             inside && /^```$/ {exit}
             inside {print}' "$source_dir/README.md")
if [ -z "$block" ]; then
  echo "README: no install-and-use block found"
  exit 1
fi

mkdir -p "$scratch/src" "$scratch/home" "$scratch/out"
tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$scratch/src" -xf -

# Each host line's standard output goes to a file of its own.
script=$scratch/block.sh
{
  echo "set -euo pipefail"
  echo "unset PYTHONUNBUFFERED"
  hosts=0
  while IFS= read -r line; do
    case "$line" in
      ./*|python3\ *)
        hosts=$((hosts + 1))
        echo "$line >\"$scratch/out/$hosts\"" ;;
      Rscript\ *)
        hosts=$((hosts + 1))
        echo "if command -v Rscript >/dev/null 2>&1; then $line >\"$scratch/out/$hosts\"; fi" ;;
      *) echo "$line" ;;
    esac
  done <<<"$block"
} >"$script"
(cd "$scratch/src" && HOME="$scratch/home" bash "$script" >"$scratch/log" 2>&1) || {
  cat "$scratch/log"
  echo "README block failed"
  exit 1
}

ran=0
for out in "$scratch"/out/*; do
  ran=$((ran + 1))
  diff -u "$scratch/out/1" "$out"
done
if [ "$ran" -lt 2 ]; then
  echo "README block: fewer than two host lines ran"
  exit 1
fi
echo "README block: $ran host outputs equal, $(wc -l <"$scratch/out/1") lines each"
