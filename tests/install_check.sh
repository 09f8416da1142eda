#!/usr/bin/env bash
# Installs the built library into a scratch prefix, then builds and runs a
# host against it, once through the CMake package and once through pkg-config.
set -euo pipefail
build_dir=$1
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cmake --install "$build_dir" --prefix "$scratch/prefix" >/dev/null
libdir=$(find "$scratch/prefix" -name 'libVESTRAL.so*' -printf '%h\n' | head -n 1)
test -f "$scratch/prefix/include/vestral.h"

cmake -S "$source_dir/tests/install_consumer" -B "$scratch/consumer" \
  -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
LD_LIBRARY_PATH="$libdir" "$scratch/consumer/consumer"

export PKG_CONFIG_PATH="$libdir/pkgconfig"
cc -o "$scratch/pc_consumer" "$source_dir/tests/install_consumer/consumer.c" $(pkg-config --cflags --libs vestral)
LD_LIBRARY_PATH="$libdir" "$scratch/pc_consumer"
