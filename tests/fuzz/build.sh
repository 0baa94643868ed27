#!/usr/bin/env bash
# Builds the fuzzers with clang's libFuzzer, AddressSanitizer and UBSan
# (Debian: clang-14 and libclang-rt-14-dev) into build/fuzz/: decode_fuzzer
# (any bytes through the public decoder) and png_differential_fuzzer (the
# fast PNG decoder against libpng). Not part of the normal build; run.sh
# runs them.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/fuzz
mkdir -p "$out"
sources=(platform/image/*.cpp platform/file/*.cpp platform/sysinfo/*.cpp platform/parallel/*.cpp)
for fuzzer in decode_fuzzer png_differential_fuzzer; do
  clang++-14 -std=c++20 -O1 -g -fno-omit-frame-pointer \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I. "${sources[@]}" "tests/fuzz/$fuzzer.cpp" -lpng -ljpeg -ltiff -lisal -lpthread \
    -o "$out/$fuzzer"
  echo "built $out/$fuzzer"
done
