#!/usr/bin/env bash
# Builds the decoder fuzzer with clang's libFuzzer, AddressSanitizer and UBSan
# (Debian: clang-14 and libclang-rt-14-dev) into build/fuzz/decode_fuzzer.
# Not part of the normal build; run.sh runs it.
set -euo pipefail
cd "$(dirname "$0")/../.."
out=build/fuzz
mkdir -p "$out"
sources=(platform/image/*.cpp platform/file/*.cpp platform/sysinfo/*.cpp tests/fuzz/decode_fuzzer.cpp)
clang++-14 -std=c++20 -O1 -g -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I. "${sources[@]}" -lpng -ljpeg -ltiff -o "$out/decode_fuzzer"
echo "built $out/decode_fuzzer"
